#pragma once

#include <string>

namespace testing_support {

/// Writes the file at `path` to the disk and drops it from the system's page cache, so that the
/// next reading comes from the disk. False where the file stays in the cache all the same (a file
/// system in memory, or one that takes no such advice).
bool dropFromPageCache(const std::string& path);

} // namespace testing_support
