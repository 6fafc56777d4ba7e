#pragma once

#include "LineWriter.h"

#include <optional>
#include <string>
#include <variant>

namespace store {

/// Replaces a file as a whole: the new content is written to a temporary file in the target's
/// folder and renamed over the target on `commit`. A crash or kill at any moment leaves the
/// target wholly old or wholly new. A symbolic link is followed to the real file, whose
/// permission bits (and owner, where allowed) the new file keeps. Without `commit` nothing
/// changes and the temporary file disappears.
class FileReplacement {
public:
    /// Prepares to replace `target`. A target that exists but may not be written is refused.
    static std::variant<FileReplacement, FileError> begin(const std::string& target);

    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    ~FileReplacement();

    LineWriter& writer() { return *writer_; }

    /// Puts the new content in place; gives the failure, if any, with the target left as it was.
    std::optional<FileError> commit();

private:
    FileReplacement(std::string target, std::string realTarget, std::string linkedName, LineWriter writer);

    std::string target_;
    std::string realTarget_;
    std::string linkedName_; // the temporary file's name when it has one (no anonymous files here)
    std::optional<LineWriter> writer_;
    bool done_ = false;
};

/// Copies the whole of `source` over `target` by a `FileReplacement`; `source` stays unchanged.
std::optional<FileError> copyOver(const std::string& source, const std::string& target);

} // namespace store
