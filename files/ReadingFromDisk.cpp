#include "ReadingFromDisk.h"

#include <fcntl.h>
#include <sys/resource.h>

namespace files {

namespace {

/// More than a reading fills its first buffer with.
constexpr off_t kBeginningBytes = 128 * 1024;

} // namespace

void readBeginningAhead(int fd) {
    // Only advice: a file system that takes none reads the file when it is read.
    posix_fadvise(fd, 0, kBeginningBytes, POSIX_FADV_WILLNEED);
}

bool DiskReadsOfThread::sinceLastAsked() {
    struct rusage usage {};
    if (getrusage(RUSAGE_THREAD, &usage) != 0)
        return false;
    const bool read = blocks_ < 0 || usage.ru_inblock != blocks_;
    blocks_ = usage.ru_inblock;
    return read;
}

} // namespace files
