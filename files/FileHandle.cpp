#include "FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace files {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileHandle::~FileHandle() {
    close();
}

int FileHandle::close() {
    if (fd_ < 0)
        return 0;
    int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

std::variant<FileHandle, FileError> openRegularFile(const std::string& path, struct stat& status) {
    return openRegularFileAt(AT_FDCWD, path, 0, path, status);
}

std::variant<FileHandle, FileError> openRegularFileAt(int folder, const std::string& name, int flags,
                                                      const std::string& path, struct stat& status) {
    const int reading = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags;
    FileHandle file(::openat(folder, name.c_str(), reading | O_NOATIME));
    // The system allows O_NOATIME only to the file's owner: anyone else reads as before.
    if (!file.isOpen() && errno == EPERM)
        file = FileHandle(::openat(folder, name.c_str(), reading));
    if (!file.isOpen())
        return FileError{path, errno};
    if (fstat(file.fd(), &status) != 0)
        return FileError{path, errno};
    if (!S_ISREG(status.st_mode))
        return FileError{path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL};
    // O_NONBLOCK has no effect on a regular file, so it may stay.
    return file;
}

long readSome(int fd, char* data, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        return static_cast<long>(got);
    }
}

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return errno;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

int readPieces(int fd, const std::function<bool(std::string_view)>& take) {
    std::string piece(64 * 1024, '\0');
    for (off_t offset = 0;;) {
        ssize_t got = ::pread(fd, piece.data(), piece.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0 || !take(std::string_view(piece.data(), static_cast<std::size_t>(got))))
            return 0;
        offset += got;
    }
}

} // namespace files
