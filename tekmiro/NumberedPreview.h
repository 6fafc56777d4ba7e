#pragma once

#include "store/FileError.h"

#include <string>
#include <variant>

namespace tekmiro {

/// The preview of the file at `path`: every line, read by the line-file rules and decoded from
/// code page 932, as its number from 1, ":　" and the line, followed by an LF. An empty file
/// gives an empty text. A file that cannot be read gives the error.
std::variant<std::string, store::FileError> numberedPreview(const std::string& path);

} // namespace tekmiro
