#pragma once

namespace files {

/// Gives the file open as `fd` the new name `name` in the folder open as `folder`: the very file
/// the descriptor holds, whatever has taken its old name since (an anonymous file included).
/// 0, or the error number (EEXIST where the name is taken).
int linkOpenFile(int fd, int folder, const char* name);

} // namespace files
