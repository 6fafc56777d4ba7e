#include "OpenFileLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace files {

namespace {

/// Linking the descriptor itself takes one step but a privilege that most users lack; once it is
/// refused, the process's own link to the descriptor is used alone.
std::atomic<bool> descriptorLinkRefused = false;

} // namespace

int linkOpenFile(int fd, int folder, const char* name) {
    if (!descriptorLinkRefused.load(std::memory_order_relaxed)) {
        if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0)
            return 0;
        const int error = errno;
        struct stat status {};
        // A file whose every name has gone cannot be named again, with or without the privilege.
        if ((error != ENOENT && error != EPERM) || (fstat(fd, &status) == 0 && status.st_nlink == 0))
            return error;
        descriptorLinkRefused.store(true, std::memory_order_relaxed);
    }
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, link.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

} // namespace files
