#include "FileBytes.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace files {

namespace {

/// Files up to this size are read; larger ones are mapped. Reading keeps a file that someone
/// cuts short meanwhile from faulting its reader, which matters for the many small pages.
constexpr off_t kLargestRead = 16 * 1024 * 1024;

} // namespace

std::variant<FileBytes, FileError> FileBytes::of(int fd, const std::string& path) {
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return FileError{path, errno};
    FileBytes bytes;
    if (status.st_size == 0)
        return bytes;
    if (status.st_size > kLargestRead) {
        const auto size = static_cast<std::size_t>(status.st_size);
        void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping == MAP_FAILED)
            return FileError{path, errno};
        bytes.mapping_ = mapping;
        bytes.mappedSize_ = size;
        bytes.view_ = std::string_view(static_cast<const char*>(mapping), size);
        return bytes;
    }
    bytes.read_.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.read_.size()) {
        const ssize_t got = pread(fd, bytes.read_.data() + done, bytes.read_.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FileError{path, errno};
        if (got == 0)
            break; // cut short since its size was taken
        done += static_cast<std::size_t>(got);
    }
    bytes.read_.resize(done);
    bytes.view_ = bytes.read_;
    return bytes;
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : read_(std::move(other.read_)), mapping_(std::exchange(other.mapping_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)) {
    view_ = mapping_ ? std::exchange(other.view_, {}) : std::string_view(read_);
    other.view_ = {};
}

FileBytes::~FileBytes() {
    if (mapping_)
        munmap(mapping_, mappedSize_);
}

} // namespace files
