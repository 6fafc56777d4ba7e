/*
 * Reads a regular file line by line through one fixed buffer, where a line ends at CR, with or
 * without an LF after it. The unread bytes are those from `begin_` up to `end_`; when they run
 * out, the reading methods call `refill` for the next chunk. A read error ends the input just as
 * the end of the file does, and its number stays in `error_`.
 */
#include "LineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

std::variant<LineReader, FileError> LineReader::open(const std::string& path) {
    struct stat status {};
    auto opened = openRegularFile(path, status);
    if (auto* error = std::get_if<FileError>(&opened))
        return *error;
    return LineReader(std::move(std::get<FileHandle>(opened)), path, status);
}

std::variant<LineReader, FileError> LineReader::adopt(FileHandle file, const std::string& path) {
    struct stat status {};
    if (fstat(file.fd(), &status) != 0)
        return FileError{path, errno};
    if (!S_ISREG(status.st_mode))
        return FileError{path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL};
    return LineReader(std::move(file), path, status);
}

LineReader::LineReader(FileHandle file, std::string path, const struct stat& status)
    : file_(std::move(file)), path_(std::move(path)), status_(status), buffer_(kBufferSize, '\0') {}

bool LineReader::refill() {
    begin_ = end_; // whatever was in the buffer has been taken
    if (error_ != 0 || sawEnd_)
        return false;
    long got = readSome(file_.fd(), buffer_.data(), buffer_.size());
    if (got <= 0) {
        if (got < 0)
            error_ = errno;
        sawEnd_ = true; // the last chunk stays in the buffer for a cheap rewind
        return false;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    ++chunks_;
    return true;
}

bool LineReader::atEnd() {
    return begin_ == end_ && !refill();
}

// An LF without a CR before it does not end the line but stays in it. A line longer than the
// buffer is gathered chunk by chunk.
void LineReader::readLine(std::string& line) {
    line.clear();
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const auto* cr = static_cast<const char*>(std::memchr(start, '\r', end_ - begin_));
        if (cr != nullptr) {
            line.append(start, static_cast<std::size_t>(cr - start));
            begin_ += static_cast<std::size_t>(cr - start) + 1;
            skipLfAfterCr();
            return;
        }
        // `begin_` need not move here, since `refill` first counts the whole buffer as taken.
        line.append(start, end_ - begin_);
        if (!refill())
            return;
    }
}

// Gives true when the piece finishes its line. With `limit` 4, "abcdef" and CR give "abcd" with
// false, then "ef" with true, while "abcd" and CR give true at once. `limit` must be above 0, or
// no call would move forward within a line.
bool LineReader::readLinePiece(std::string& piece, std::size_t limit) {
    piece.clear();
    for (;;) {
        if (begin_ == end_ && !refill())
            return true; // the end of the file ends the line
        const char* start = buffer_.data() + begin_;
        const std::size_t taken = std::min(end_ - begin_, limit - piece.size());
        const auto* cr = static_cast<const char*>(std::memchr(start, '\r', taken));
        if (cr != nullptr) {
            piece.append(start, static_cast<std::size_t>(cr - start));
            begin_ += static_cast<std::size_t>(cr - start) + 1;
            skipLfAfterCr();
            return true;
        }
        piece.append(start, taken);
        begin_ += taken;
        if (piece.size() < limit)
            continue;
        // A full piece is the line's last when the line ends right after it.
        if (begin_ == end_ && !refill())
            return true;
        if (buffer_[begin_] != '\r')
            return false;
        ++begin_;
        skipLfAfterCr();
        return true;
    }
}

void LineReader::skipLfAfterCr() {
    // The LF may be the first byte of the next chunk, so an empty buffer is filled before looking.
    if ((begin_ < end_ || refill()) && buffer_[begin_] == '\n')
        ++begin_;
}

bool LineReader::rewind() {
    if (error_ != 0)
        return false;
    // A file that fits in one chunk is read again from the buffer.
    if (chunks_ <= 1) {
        // `end_` still marks the end of that chunk, as a `refill` that got nothing left it alone.
        begin_ = 0;
        return true;
    }
    if (lseek(file_.fd(), 0, SEEK_SET) != 0) {
        error_ = errno;
        return false;
    }
    begin_ = end_ = 0;
    chunks_ = 0;
    sawEnd_ = false;
    return true;
}

} // namespace store
