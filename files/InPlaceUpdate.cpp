#include "InPlaceUpdate.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

/// Makes `path` and its entry in its folder durable.
int makeDurable(const std::string& path, int fd) {
    if (fdatasync(fd) != 0)
        return errno;
    auto slash = path.rfind('/');
    std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    FileHandle folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return syncfs(fd) == 0 ? 0 : errno;
    return fsync(folder.fd()) == 0 ? 0 : errno;
}

} // namespace

bool writableOnlyInPlace(const PinnedFile& file) {
    const int folder = file.folder->fd();
    return faccessat(folder, file.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 &&
           faccessat(folder, ".", W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

std::optional<FileError> updateInPlace(const std::string& source, const PinnedFile& target) {
    struct stat sourceStatus {};
    auto opened = openRegularFile(source, sourceStatus);
    if (auto* error = std::get_if<FileError>(&opened))
        return *error;
    const int in = std::get<FileHandle>(opened).fd();
    if (int error = makeDurable(source, in))
        return FileError{source, error};

    FileHandle out(
        ::openat(target.folder->fd(), target.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!out.isOpen())
        return FileError{target.path, errno};
    struct stat now {};
    if (fstat(out.fd(), &now) != 0)
        return FileError{target.path, errno};
    if (now.st_dev != target.status.st_dev || now.st_ino != target.status.st_ino)
        return FileError{target.path, kFileSwapped};

    off_t written = 0;
    int writeError = 0;
    int readError = readPieces(in, [&](std::string_view piece) {
        writeError = writeAll(out.fd(), piece);
        written += static_cast<off_t>(piece.size());
        return writeError == 0;
    });
    if (writeError != 0)
        return FileError{target.path, writeError};
    if (readError != 0)
        return FileError{source, readError};
    if (ftruncate(out.fd(), written) != 0 || fdatasync(out.fd()) != 0)
        return FileError{target.path, errno};
    if (int error = out.close())
        return FileError{target.path, error};
    return std::nullopt;
}

} // namespace files
