#include "LineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kSmallestBuffer = 4096;

/// Room for the whole of a small file and the byte that shows its end; a file that grows while
/// it is read still reads whole, in more pieces.
std::size_t bufferSizeFor(const struct stat& status) {
    const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
    return std::clamp(size + 1, kSmallestBuffer, kBufferSize);
}

} // namespace

std::variant<LineReader, FileError> LineReader::open(const std::string& path) {
    struct stat status {};
    auto opened = openRegularFile(path, status);
    if (auto* error = std::get_if<FileError>(&opened))
        return *error;
    return LineReader(std::move(std::get<FileHandle>(opened)), path, status);
}

LineReader LineReader::adopt(FileHandle file, const std::string& path, const struct stat& status) {
    return LineReader(std::move(file), path, status);
}

LineReader::LineReader(FileHandle file, std::string path, const struct stat& status)
    : file_(std::move(file)), path_(std::move(path)), status_(status), bufferSize_(bufferSizeFor(status)),
      buffer_(std::make_unique_for_overwrite<char[]>(bufferSize_)) {
    learnLineEnd();
    headSize_ = std::min(end_, kHeadSize);
    std::memcpy(head_.data(), buffer_.get(), headSize_);
}

int LineReader::readWhole(const std::function<bool(std::string_view)>& take) {
    if (error_ != 0)
        return error_;
    if (chunks_ == 1 && sawEnd_) {
        take(std::string_view(buffer_.get(), end_));
        return 0;
    }
    return readPieces(file_.fd(), take);
}

std::string LineReader::skipBytes(std::size_t count, bool& lineEnded) {
    std::string piece;
    lineEnded = count == 0 || atEnd() || readLinePiece(piece, count);
    return piece;
}

// The kind of line end belongs to the whole file, and already the first line depends on it. The
// first chunk settles it for most files: a CR LF file nearly always shows a CR in it, and a file
// that fits in it has been read whole. Only a larger file without a CR in its first chunk is
// looked through further, up to its first CR or its end, and with reads that leave the
// descriptor's position alone, so that the reading proper goes on after the first chunk.
void LineReader::learnLineEnd() {
    if (!refill())
        return;
    if (std::memchr(buffer_.get(), '\r', end_) != nullptr)
        return;
    bool holdsLf = std::memchr(buffer_.get(), '\n', end_) != nullptr;
    if (!sawEnd_ && holdsCrAfter(end_, holdsLf))
        return;
    if (error_ != 0) {
        begin_ = end_; // no line is handed out while the rule to cut it by is unknown
        return;
    }
    if (holdsLf)
        lineEnd_ = LineEnd::Lf;
}

/// Whether the file holds a CR past its first `offset` bytes; sets `holdsLf` when an LF is seen
/// on the way. Stops at the first CR.
bool LineReader::holdsCrAfter(std::size_t offset, bool& holdsLf) {
    std::string chunk(kBufferSize, '\0');
    auto at = static_cast<off_t>(offset);
    for (;;) {
        ssize_t got = pread(file_.fd(), chunk.data(), chunk.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0)
                error_ = errno;
            return false;
        }
        const auto size = static_cast<std::size_t>(got);
        if (std::memchr(chunk.data(), '\r', size) != nullptr)
            return true;
        holdsLf = holdsLf || std::memchr(chunk.data(), '\n', size) != nullptr;
        at += got;
    }
}

bool LineReader::refill() {
    begin_ = end_; // whatever was in the buffer has been taken
    if (error_ != 0 || sawEnd_)
        return false;
    // Filling the buffer whole means a file that fits in it has met its end once it is filled.
    std::size_t filled = 0;
    while (filled < bufferSize_) {
        long got = readSome(file_.fd(), buffer_.get() + filled, bufferSize_ - filled);
        if (got <= 0) {
            if (got < 0)
                error_ = errno;
            sawEnd_ = true;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled == 0)
        return false; // the last chunk stays in the buffer for a cheap rewind
    begin_ = 0;
    end_ = filled;
    ++chunks_;
    if (comparison_)
        comparison_->old(std::string_view(buffer_.get(), end_));
    return true;
}

bool LineReader::atEnd() {
    return begin_ == end_ && !refill();
}

void LineReader::readLine(std::string& line) {
    line.clear();
    for (;;) {
        const char* start = buffer_.get() + begin_;
        const auto* found = static_cast<const char*>(std::memchr(start, endByte(), end_ - begin_));
        if (found != nullptr) {
            line.append(start, static_cast<std::size_t>(found - start));
            begin_ += static_cast<std::size_t>(found - start) + 1;
            takeRestOfLineEnd();
            return;
        }
        line.append(start, end_ - begin_);
        if (!refill())
            return;
    }
}

bool LineReader::readLinePiece(std::string& piece, std::size_t limit) {
    piece.clear();
    for (;;) {
        if (begin_ == end_ && !refill())
            return true; // the end of the file ends the line
        const char* start = buffer_.get() + begin_;
        const std::size_t taken = std::min(end_ - begin_, limit - piece.size());
        const auto* found = static_cast<const char*>(std::memchr(start, endByte(), taken));
        if (found != nullptr) {
            piece.append(start, static_cast<std::size_t>(found - start));
            begin_ += static_cast<std::size_t>(found - start) + 1;
            takeRestOfLineEnd();
            return true;
        }
        piece.append(start, taken);
        begin_ += taken;
        if (piece.size() < limit)
            continue;
        // A full piece is the line's last when the line ends right after it.
        if (begin_ == end_ && !refill())
            return true;
        if (buffer_[begin_] != endByte())
            return false;
        ++begin_;
        takeRestOfLineEnd();
        return true;
    }
}

void LineReader::takeRestOfLineEnd() {
    if (lineEnd_ == LineEnd::Lf)
        return; // an LF is a whole line end
    if ((begin_ < end_ || refill()) && buffer_[begin_] == '\n')
        ++begin_;
}

void LineReader::compareWith(ContentComparison* comparison) {
    comparison_ = comparison;
    // What is in the buffer already was read before: it goes now.
    if (comparison_ && begin_ < end_)
        comparison_->old(std::string_view(buffer_.get() + begin_, end_ - begin_));
}

bool LineReader::rewind() {
    comparison_ = nullptr;
    if (error_ != 0)
        return false;
    // A file that fits in one chunk is read again from the buffer. The line end stays as learnt.
    if (chunks_ <= 1) {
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

} // namespace files
