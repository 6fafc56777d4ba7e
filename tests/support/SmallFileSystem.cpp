#include "SmallFileSystem.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <string>

namespace testing_support {

std::unique_ptr<SmallFileSystem> SmallFileSystem::mount(std::size_t bytes) {
    std::unique_ptr<SmallFileSystem> made(new SmallFileSystem());
    std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", made->folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return nullptr;
    return made;
}

SmallFileSystem::~SmallFileSystem() {
    // Lazily, so that a file a failed test left open cannot keep the folder from being removed.
    umount2(folder_.path().c_str(), MNT_DETACH);
}

std::size_t SmallFileSystem::freeBytes() const {
    struct statvfs status {};
    statvfs(folder_.path().c_str(), &status);
    return static_cast<std::size_t>(status.f_bavail) * status.f_frsize;
}

} // namespace testing_support
