/*
 * Flushes a file, asks the kernel to drop its cached pages, and then checks page by page that they
 * are gone, because the request is only advice.
 */
#include "PageCache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace testing_support {

namespace {

/// Whether any page of the file open as `fd` (of `size` bytes) is in the page cache.
bool anyPageCached(int fd, std::size_t size) {
    // Mapping alone reads nothing in. Failures here count as cached, so the caller never claims a
    // drop it could not confirm.
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return true;
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Rounds up to whole pages, as mincore fills one byte per page: 4097 bytes with 4096-byte
    // pages need 2.
    std::vector<unsigned char> resident((size + static_cast<std::size_t>(pageSize) - 1) /
                                        static_cast<std::size_t>(pageSize));
    const bool known = mincore(mapped, size, resident.data()) == 0;
    munmap(mapped, size);
    if (!known)
        return true;
    for (unsigned char page : resident) {
        if ((page & 1) != 0)
            return true;
    }
    return false;
}

} // namespace

bool dropFromPageCache(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    // The sync comes first because dirty pages are not dropped; an empty file is settled early, as
    // mmap refuses length 0.
    const bool dropped =
        fstat(fd, &status) == 0 && (status.st_size == 0 || // nothing of it to keep
                                    (fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 &&
                                     !anyPageCached(fd, static_cast<std::size_t>(status.st_size))));
    close(fd);
    return dropped;
}

} // namespace testing_support
