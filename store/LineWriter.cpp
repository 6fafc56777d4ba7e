/*
 * Gathers output in a buffer and hands it to the system in blocks of `kFlushAt` bytes, or sooner
 * on `flush` and `close`. The first write error stays in `error_`, after which nothing more is
 * written.
 */
#include "LineWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace store {

namespace {
constexpr std::size_t kFlushAt = 64 * 1024;
}

std::variant<LineWriter, FileError> LineWriter::create(const std::string& path) {
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600));
    if (!file.isOpen())
        return FileError{path, errno};
    // An existing file keeps its old mode through the open.
    if (fchmod(file.fd(), 0600) != 0)
        return FileError{path, errno};
    return LineWriter(std::move(file), path);
}

// The buffer grows with what is written rather than starting at its full size: a run holds
// hundreds of small pages' writers at once.
LineWriter::LineWriter(FileHandle file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

void LineWriter::writeLine(std::string_view bytes) {
    append(bytes);
    append(lineEnd_ == LineEnd::Lf ? "\n" : "\r\n");
}

void LineWriter::writeBytes(std::string_view bytes) {
    append(bytes);
}

int LineWriter::writeContentOf(int fd) {
    // The callback goes on after a failed write, so the number returned tells of reading alone.
    return readPieces(fd, [this](std::string_view piece) {
        append(piece);
        return true;
    });
}

void LineWriter::append(std::string_view bytes) {
    // With 60000 bytes buffered and 10000 to add, 5536 fill the block, which is flushed, and 4464
    // stay. The result of `flush` can be ignored here because `error_` keeps it.
    while (buffer_.size() + bytes.size() >= kFlushAt) {
        const std::size_t room = kFlushAt - buffer_.size();
        buffer_.append(bytes.substr(0, room));
        bytes.remove_prefix(room);
        flush();
    }
    buffer_.append(bytes);
}

std::optional<FileError> LineWriter::flush() {
    written_.add(buffer_);
    if (error_ == 0 && !buffer_.empty())
        error_ = writeAll(file_.fd(), buffer_);
    buffer_.clear();
    if (error_ != 0)
        return FileError{path_, error_};
    return std::nullopt;
}

ContentFingerprint LineWriter::fingerprint() const {
    // Working on a copy keeps the buffered bytes from being counted again when they are flushed.
    ContentFingerprint all = written_;
    all.add(buffer_);
    return all;
}

std::optional<FileError> LineWriter::close() {
    auto failure = flush();
    int closeError = file_.close();
    if (failure)
        return failure;
    if (closeError != 0)
        return FileError{path_, closeError};
    return std::nullopt;
}

} // namespace store
