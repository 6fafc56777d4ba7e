/*
 * Gathers written bytes in a buffer and hands them to the file in large pieces, keeping a
 * fingerprint and the first error as it goes. Everything written passes through append, which also
 * feeds the comparison with an old content when there is one. A writer that holds back has no
 * descriptor until the first difference, or a flush, makes startWriting create the file and put
 * the matched beginning in it. Once an error is kept, later bytes are taken and discarded, and
 * flush and close report it.
 */
#include "LineWriter.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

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

// The old descriptor is kept as a bare number and not closed here, so the caller must leave it
// open for as long as the writer may hold back.
LineWriter LineWriter::heldBack(std::string path, int oldFd, FileMaker makeFile) {
    LineWriter writer(FileHandle(), std::move(path));
    writer.compared_ = std::make_unique<Compared>();
    writer.compared_->oldFd = oldFd;
    writer.compared_->makeFile = std::move(makeFile);
    writer.compared_->holding = true;
    return writer;
}

void LineWriter::compareWithOld() {
    // A second call keeps the comparison already under way instead of starting it afresh.
    if (!compared_)
        compared_ = std::make_unique<Compared>();
}

void LineWriter::writeLine(std::string_view bytes) {
    append(bytes);
    append(lineEnd_ == LineEnd::Lf ? "\n" : "\r\n");
}

void LineWriter::writeBytes(std::string_view bytes) {
    append(bytes);
}

int LineWriter::writeContentOf(int fd) {
    return readPieces(fd, [this](std::string_view piece) {
        append(piece);
        return true;
    });
}

void LineWriter::append(std::string_view bytes) {
    if (compared_) {
        // Must come before holdBack, which asks the comparison whether these very bytes made a
        // difference.
        compared_->comparison.fresh(bytes);
        if (compared_->holding) {
            holdBack(bytes);
            return;
        }
    }
    // Fills the buffer exactly to the limit before each flush: with 65,000 bytes held and 1,000
    // coming, 536 go in, 65,536 are flushed and 464 stay for later.
    while (buffer_.size() + bytes.size() >= kFlushAt) {
        const std::size_t room = kFlushAt - buffer_.size();
        buffer_.append(bytes.substr(0, room));
        bytes.remove_prefix(room);
        flush();
    }
    buffer_.append(bytes);
}

void LineWriter::holdBack(std::string_view bytes) {
    buffer_.append(bytes);
    if (compared_->comparison.differs()) {
        startWriting();
        return;
    }
    if (buffer_.size() < kFlushAt)
        return;
    // What matched the old content need not be kept: it can be had from there, should it come to that.
    const std::uint64_t matched = compared_->comparison.matched() - compared_->dropped;
    // The matched count runs from the start of the content, so what was dropped earlier is taken
    // off first. With 65,536 bytes buffered and 60,000 newly matched, 5,536 stay until the old
    // content catches up.
    const auto dropped = static_cast<std::size_t>(std::min<std::uint64_t>(matched, buffer_.size()));
    buffer_.erase(0, dropped);
    compared_->dropped += dropped;
}

void LineWriter::startWriting() {
    // Cleared before anything else, since the flush further down would otherwise come back into
    // this method.
    compared_->holding = false;
    auto made = compared_->makeFile();
    if (auto* error = std::get_if<FileError>(&made)) {
        error_ = error->error;
        return;
    }
    file_ = std::move(std::get<FileHandle>(made));
    // The bytes let go while they matched, from the old content where they still are.
    std::string piece(std::min<std::uint64_t>(compared_->dropped, kFlushAt), '\0');
    // The dropped bytes precede the buffered ones in the content, so they are written first.
    // Reading with pread leaves the position of the old descriptor alone, as the caller is still
    // reading through it.
    for (std::uint64_t at = 0; at < compared_->dropped && error_ == 0;) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), compared_->dropped - at));
        const ssize_t got = pread(compared_->oldFd, piece.data(), wanted, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error_ = got < 0 ? errno : EIO; // the old content changed under the rewrite
            break;
        }
        const std::string_view read(piece.data(), static_cast<std::size_t>(got));
        written_.add(read);
        error_ = writeAll(file_.fd(), read);
        at += read.size();
    }
    if (buffer_.size() >= kFlushAt)
        flush();
}

std::optional<FileError> LineWriter::flush() {
    if (compared_ && compared_->holding)
        startWriting();
    written_.add(buffer_);
    if (error_ == 0 && !buffer_.empty())
        error_ = writeAll(file_.fd(), buffer_);
    // Emptied after a failure too: a buffer left full would give append no room, and its loop
    // would not end.
    buffer_.clear();
    if (error_ != 0)
        return FileError{path_, error_};
    return std::nullopt;
}

std::optional<FileError> LineWriter::flushAndLetGo() {
    auto failure = flush();
    // Swapping with an empty string gives the memory back, which clear need not do.
    std::string().swap(buffer_);
    compared_.reset();
    return failure;
}

ContentFingerprint LineWriter::fingerprint() const {
    ContentFingerprint all = written_;
    if (compared_ && compared_->holding && compared_->dropped > 0) {
        std::uint64_t left = compared_->dropped;
        readPieces(compared_->oldFd, [&all, &left](std::string_view piece) {
            // A piece may reach past the dropped part, whose length alone counts here: with 40
            // bytes left and a piece of 100, the first 40 are added. The rest of the content comes
            // from the buffer.
            piece = piece.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), left)));
            all.add(piece);
            left -= piece.size();
            return left > 0;
        });
    }
    all.add(buffer_);
    return all;
}

std::optional<FileError> LineWriter::close() {
    auto failure = flush();
    // The file is closed even when the flush failed, and the flush's error, being the earlier, is
    // the one given.
    int closeError = file_.close();
    if (failure)
        return failure;
    if (closeError != 0)
        return FileError{path_, closeError};
    return std::nullopt;
}

} // namespace files
