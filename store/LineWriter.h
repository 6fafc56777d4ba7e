#pragma once

#include "ContentFingerprint.h"
#include "FileHandle.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace store {

/// What ends each line a writer writes: CR LF, or LF alone for a file whose lines end so.
enum class LineEnd { CrLf, Lf };

/// Writes a text file one line at a time; every line written ends with the writer's line end,
/// CR LF unless set otherwise. Writes are buffered, never more than a fixed amount however long a
/// line is; the first failure is kept and reported by `close`.
class LineWriter {
public:
    /// Creates the file readable and writable by its owner only, or cuts an existing one to
    /// empty and makes it so: the programs' scratch files may hold copies of private pages.
    static std::variant<LineWriter, FileError> create(const std::string& path);

    /// Writes to an already open descriptor, named `path` in reports.
    LineWriter(FileHandle file, std::string path);

    LineWriter(LineWriter&&) noexcept = default;
    LineWriter& operator=(LineWriter&&) noexcept = default;

    /// Ends every line written from now on with `end`.
    void setLineEnd(LineEnd end) { lineEnd_ = end; }

    /// Writes `bytes` and the line end.
    void writeLine(std::string_view bytes);

    /// Writes bytes without a line end, so that a long line can be written a piece at a time.
    void writeBytes(std::string_view bytes);

    /// Writes the whole content of the open file `fd`, from its beginning; gives 0 or the error
    /// number of reading it (a failure to write is kept for `close`, as ever).
    int writeContentOf(int fd);

    /// Writes what is buffered and closes the file; gives the first failure, if any.
    std::optional<FileError> close();

    /// Writes what is buffered and keeps the file open; gives the first failure, if any.
    std::optional<FileError> flush();

    /// The fingerprint of everything written so far (what is still buffered included).
    ContentFingerprint fingerprint() const;

    int fd() const { return file_.fd(); }
    const std::string& path() const { return path_; }

private:
    void append(std::string_view bytes);

    FileHandle file_;
    std::string path_;
    std::string buffer_;
    LineEnd lineEnd_ = LineEnd::CrLf;
    int error_ = 0;
    ContentFingerprint written_; // of what has been handed to the system
};

} // namespace store
