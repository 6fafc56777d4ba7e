#pragma once

#include "ContentComparison.h"
#include "FileHandle.h"
#include "LineWriter.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace files {

/// Reads a text file one line at a time as raw bytes.
///
/// A line ends at CR or at CR LF; a lone LF is an ordinary character of the line. A file that
/// holds no CR at all but an LF is read the Unix way instead: each LF ends a line. The last
/// characters of a file form a last line when there is at least one, so a file that ends
/// with a line end yields no extra empty line. Only regular files are opened.
class LineReader {
public:
    static std::variant<LineReader, FileError> open(const std::string& path);

    /// Reads the regular file already open as `file`, whose status is `status`, named `path` in
    /// reports.
    static LineReader adopt(FileHandle file, const std::string& path, const struct stat& status);

    /// True when no character is left to read, or when reading failed (see `error`).
    bool atEnd();

    /// Reads the next line into `line`, without its line end. Call only while `atEnd` is false.
    void readLine(std::string& line);

    /// Reads the next at most `limit` bytes of the current line into `piece`, so that a line of
    /// any length can be gone through in bounded memory. Gives true when the line ends with
    /// them (its line end is then taken as well), false when more of the line follows. Call
    /// only while `atEnd` is false.
    bool readLinePiece(std::string& piece, std::size_t limit);

    /// Starts again at the first line; false when the file cannot be rewound. Stops handing bytes
    /// to a comparison.
    bool rewind();

    /// Hands every byte of the file to `comparison` as it is read, from here on, so that a rewrite
    /// can tell whether it changed anything (nullptr: no more). Called at the file's beginning.
    void compareWith(ContentComparison* comparison);

    /// How many bytes of a file's beginning `head` keeps.
    static constexpr std::size_t kHeadSize = 1024;

    /// The file's first bytes (at most kHeadSize), as they were when it was opened.
    std::string_view head() const { return {head_.data(), headSize_}; }

    /// Hands every byte of the file, from its beginning, to `take` a piece at a time, until the
    /// end or until `take` gives false, and leaves the reading where it stands; gives 0 or the
    /// error number of a read. A file read whole already is not read again.
    int readWhole(const std::function<bool(std::string_view)>& take);

    /// Passes over the next `count` bytes of the current line without ending it (a byte order
    /// mark before the first line's text) and gives them, fewer where the line ends sooner.
    /// Gives true in `lineEnded` when the line ended with them (its line end is then taken).
    std::string skipBytes(std::size_t count, bool& lineEnded);

    /// The line end that the file's lines are written back with: LF for a file read the Unix
    /// way, CR LF for any other (a file without any line end included).
    LineEnd lineEnd() const { return lineEnd_; }

    /// The error number of a failed read, 0 while every read has succeeded.
    int error() const { return error_; }

    /// What the file was when it was opened (its device, inode and mode among others).
    const struct stat& status() const { return status_; }

    const std::string& path() const { return path_; }

    /// The descriptor being read, for what is done to the same file alongside the reading.
    int fd() const { return file_.fd(); }

private:
    LineReader(FileHandle file, std::string path, const struct stat& status);
    void learnLineEnd();
    bool holdsCrAfter(std::size_t offset, bool& holdsLf);
    bool refill();
    char endByte() const { return lineEnd_ == LineEnd::Lf ? '\n' : '\r'; }
    void takeRestOfLineEnd(); ///< the end byte has just been taken: the LF of a CR LF goes with it

    FileHandle file_;
    std::string path_;
    struct stat status_ {};
    std::size_t bufferSize_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    LineEnd lineEnd_ = LineEnd::CrLf;
    std::array<char, kHeadSize> head_{};
    std::size_t headSize_ = 0;
    int chunks_ = 0;      ///< buffers filled since the start
    bool sawEnd_ = false; ///< a read found the end of the file
    int error_ = 0;
    ContentComparison* comparison_ = nullptr;
};

} // namespace files
