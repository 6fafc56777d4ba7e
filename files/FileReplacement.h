#pragma once

#include "LineWriter.h"
#include "PinnedFile.h"
#include "TemporaryNames.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace files {

/// Replaces a pinned file as a whole: the new content is written to an anonymous file in the
/// file's own folder, given a temporary name there on `commit` and renamed over the file, all
/// through the folder's descriptor. A crash or kill at any moment leaves the file wholly old or
/// wholly new. The new file keeps the old one's owner (where allowed), permission bits, access
/// control list and extended attributes. Without `commit` nothing changes and nothing is left.
/// A file whose folder may not be written cannot be replaced so (see `updateInPlace`).
class FileReplacement {
public:
    /// Prepares to replace `original`, whose open descriptor is `originalFd`. A file that may not
    /// be written, or whose attributes cannot be carried over, is refused.
    static std::variant<FileReplacement, FileError> begin(const PinnedFile& original, int originalFd,
                                                          TemporaryNames& names);

    /// As above, the new file taking its owner, mode and attributes from the file open as
    /// `attributesFd` (with `attributes` its status) instead: a page put back from a kept copy.
    static std::variant<FileReplacement, FileError> begin(const PinnedFile& original, int attributesFd,
                                                          const struct stat& attributes, TemporaryNames& names);

    /// As `begin`, but nothing is made while what is written is the old content of `originalFd`,
    /// which the caller reads alongside and hands to `writer().comparison()`: a file rewritten
    /// to the bytes it holds is never touched (see `unchanged`). The checks and the new file come
    /// once the content differs; a refusal then is kept (see `notMade`) and told by `writeOut`.
    static FileReplacement beginUnlessUnchanged(const PinnedFile& original, int originalFd, TemporaryNames& names);

    /// Whether everything written is the old content and nothing was made; meaningful once the
    /// old content was handed over to its end. Such a replacement is dropped, not committed.
    bool unchanged() const { return writer_->holdingBack() && writer_->sameAsOld(); }

    /// Why the new file of `beginUnlessUnchanged` could not be made, where it could not.
    const std::optional<FileError>& notMade() const { return made_->failure; }

    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    ~FileReplacement();

    LineWriter& writer() { return *writer_; }
    const PinnedFile& original() const { return original_; }

    /// Hands what is still buffered to the system, so that a sync of the file system covers it,
    /// and lets go of the memory the writing took: the file may wait a while to be put in place.
    std::optional<FileError> writeOut();

    /// Puts the new content in place, provided the name still refers to the file that was read
    /// (otherwise the error is `kFileSwapped`); gives the failure, if any, with the file left as
    /// it was. Nothing is synced: the caller has made the content durable first (see
    /// `DurableReplacements`), or uses `commitDurably`.
    std::optional<FileError> commit();

    /// As `commit`, with the content on disk before the rename and the folder's entry after it,
    /// so that not even a power cut can leave the file empty or half-written.
    std::optional<FileError> commitDurably();

private:
    /// What making the new file came to; on the heap, for a writer that makes it late to reach.
    struct Made {
        std::string linkedName; // the temporary name in the folder, once the new file has one
        std::optional<FileError> failure;
    };

    FileReplacement(const PinnedFile& original, TemporaryNames& names, std::string linkedName, LineWriter writer);
    std::optional<FileError> fail(int error);

    PinnedFile original_;
    TemporaryNames& names_;
    std::unique_ptr<Made> made_;
    std::optional<LineWriter> writer_;
    bool done_ = false;
};

/// Gives the file open as `newFd` the owner (where allowed), extended attributes (the access
/// control list among them) and permission bits of the file open as `oldFd`, whose status is
/// `old`; gives 0 or the error number.
int carryFileAttributes(const struct stat& old, int oldFd, int newFd);

/// Copies the whole of `source` over the pinned file `target` by a durable `FileReplacement`;
/// `source` stays unchanged.
std::optional<FileError> copyOver(const std::string& source, const PinnedFile& target, int targetFd,
                                  TemporaryNames& names);

} // namespace files
