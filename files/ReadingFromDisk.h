#pragma once

namespace files {

/// Asks the system to read the beginning of the file open as `fd` now, without waiting for it:
/// files asked for together come from the disk at once rather than one after another. Past the
/// beginning, the system reads ahead of a file's reading by itself.
void readBeginningAhead(int fd);

/// Whether the calling thread has read from the disk since it last asked, by the system's count
/// of its reads from the disk (those it waited for and those it asked for ahead): for a thread
/// that reads ahead only while its files are not in the system's cache. Yes the first time, when
/// nothing tells yet.
class DiskReadsOfThread {
public:
    bool sinceLastAsked();

private:
    long blocks_ = -1;
};

} // namespace files
