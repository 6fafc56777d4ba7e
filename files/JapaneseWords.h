#pragma once

#include "FileError.h"

#include <string>

namespace files {

// What the windows of both programs say in Japanese of the facts of files.

/// The cause of a failed file operation (a system error number, or kFileSwapped).
std::string describeErrorInJapanese(int error);

} // namespace files
