#pragma once

namespace files {

/// Gives the file open as `fd` the new name `name` in the folder open as `folder`: the very file
/// the descriptor holds, whatever has taken its old name since (an anonymous file included).
/// 0, or the error number: EEXIST where the name is taken, ENOENT where the file has no name
/// left (it was removed, or another file was renamed over it).
int linkOpenFile(int fd, int folder, const char* name);

} // namespace files
