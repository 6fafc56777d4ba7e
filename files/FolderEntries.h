#pragma once

#include <dirent.h>

#include <functional>

namespace files {

/// Hands each entry of the folder open as `folderFd` ("." and ".." left out) to `take`, reading
/// through a descriptor of its own so that `folderFd` stays as it was; false where the folder
/// could not be read.
bool eachEntryOf(int folderFd, const std::function<void(const dirent&)>& take);

} // namespace files
