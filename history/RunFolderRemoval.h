#pragma once

#include <string>

namespace history {

/// Removes the folder of a run and everything in it, as `std::filesystem::remove_all` does, and
/// as it does leaves what cannot be removed. A run keeps a file for each page it changed, all in
/// its one folder, and a history at its room removes a run at every run: the files go in the
/// order of their inodes and, where there are many, on several threads, which takes ext4 about
/// half the time of removing them one after another in the folder's own order.
void removeRunFolder(const std::string& folder);

} // namespace history
