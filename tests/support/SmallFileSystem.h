#pragma once

#include "TempFolder.h"

#include <cstddef>
#include <memory>

namespace testing_support {

/// A file system of a few kilobytes mounted on a fresh folder, for runs that fill a disk.
/// Mounting needs root and a machine that allows it; `mount` gives null where it does not.
class SmallFileSystem {
public:
    static std::unique_ptr<SmallFileSystem> mount(std::size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    const TempFolder& folder() const { return folder_; }

    /// Bytes still free for an ordinary file.
    std::size_t freeBytes() const;

private:
    SmallFileSystem() = default;
    TempFolder folder_;
};

} // namespace testing_support
