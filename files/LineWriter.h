#pragma once

#include "ContentComparison.h"
#include "ContentFingerprint.h"
#include "FileHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace files {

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

    /// Makes the file for a writer that holds back.
    using FileMaker = std::function<std::variant<FileHandle, FileError>()>;

    /// A writer that makes its file only once what is written differs from the old content of the
    /// file open as `oldFd`, which the caller reads alongside and hands to `comparison()`: a
    /// rewrite that changes nothing makes no file and writes nothing. Then `makeFile` is called,
    /// the old bytes that matched so far are copied from `oldFd`, and writing goes on as for any
    /// writer; `flush` and `close` make the file too. A failure to make it is kept like any other.
    static LineWriter heldBack(std::string path, int oldFd, FileMaker makeFile);

    /// Compares what is written from now on with an old content handed to `comparison()`, while
    /// writing it as ever.
    void compareWithOld();

    /// Where the old content goes for a writer that compares; nothing for any other.
    ContentComparison* comparison() { return compared_ ? &compared_->comparison : nullptr; }

    /// Whether the writer compares and everything written so far is the old content, whole;
    /// meaningful once the old content was handed over to its end.
    bool sameAsOld() const { return compared_ && compared_->comparison.same(); }

    /// Whether a writer that holds back has made no file yet.
    bool holdingBack() const { return compared_ && compared_->holding; }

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

    /// As `flush`, and lets go of the buffer and of the comparison with an old content: for a
    /// writer given its every byte whose file waits, open, to be put in place.
    std::optional<FileError> flushAndLetGo();

    /// The fingerprint of everything written so far (what is still buffered, or held back, included).
    ContentFingerprint fingerprint() const;

    int fd() const { return file_.fd(); }
    const std::string& path() const { return path_; }

private:
    struct Compared {
        ContentComparison comparison;
        int oldFd = -1;
        FileMaker makeFile;
        bool holding = false;
        std::uint64_t dropped = 0; ///< bytes held back that matched the old ones, not kept
    };

    void append(std::string_view bytes);
    void holdBack(std::string_view bytes);
    void startWriting();

    FileHandle file_;
    std::string path_;
    std::string buffer_;
    LineEnd lineEnd_ = LineEnd::CrLf;
    int error_ = 0;
    ContentFingerprint written_;         // of what has been handed to the system
    std::unique_ptr<Compared> compared_; // where the reader hands old bytes: it must not move
};

} // namespace files
