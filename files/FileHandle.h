#pragma once

#include "FileError.h"

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace files {

/// Owns one open file descriptor.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

    /// Closes the descriptor; gives the error number of a failed close, 0 otherwise.
    int close();

private:
    int fd_ = -1;
};

/// Opens a regular file for reading. Anything else (a folder, a named pipe, a device) is
/// refused without blocking, so no file put in place of another can hang a run. Reading it leaves
/// its access time as it was where the file's owner (or root) reads it: a run that reads every
/// page then writes no inode of the pages it leaves alone.
std::variant<FileHandle, FileError> openRegularFile(const std::string& path, struct stat& status);

/// As `openRegularFile`, for `name` in the folder open as `folder` (or AT_FDCWD), with `flags`
/// added to the opening (O_NOFOLLOW, say); `path` names the file in reports.
std::variant<FileHandle, FileError> openRegularFileAt(int folder, const std::string& name, int flags,
                                                      const std::string& path, struct stat& status);

/// Reads up to `size` bytes, retrying after interruptions; gives -1 with errno set on failure.
long readSome(int fd, char* data, std::size_t size);

/// Writes all of `bytes`; gives 0 or the error number.
int writeAll(int fd, std::string_view bytes);

/// Hands the content of the open file `fd`, from its beginning whatever its position (which is
/// left alone), to `take` a piece at a time, until the end or until `take` gives false; gives 0 or
/// the error number of a read.
int readPieces(int fd, const std::function<bool(std::string_view)>& take);

} // namespace files
