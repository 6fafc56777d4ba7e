/*
 * Locks a folder by an exclusive flock on its own descriptor, which the returned object carries.
 */
#include "ProgramFolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace files {

std::variant<ProgramFolderLock, LockRefusal> ProgramFolderLock::acquire(const ProgramFolder& folder, Wait wait) {
    FileHandle handle(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.isOpen())
        return LockRefusal{false, errno, folder.path()};
    int operation = LOCK_EX | (wait == Wait::No ? LOCK_NB : 0);
    while (flock(handle.fd(), operation) != 0) {
        // A signal ended the wait without the lock, so it is asked for again.
        if (errno == EINTR)
            continue;
        // Comes only with LOCK_NB: another open of the folder, even in this process, holds it.
        if (errno == EWOULDBLOCK)
            return LockRefusal{true, errno, folder.path()};
        return LockRefusal{false, errno, folder.path()};
    }
    return ProgramFolderLock(std::move(handle));
}

} // namespace files
