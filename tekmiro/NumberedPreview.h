#pragma once

#include "files/FileError.h"

#include <string>
#include <variant>

namespace tekmiro {

/// The preview of the file at `path`: every line, read by the line-file rules and decoded from
/// the page's own encoding as an update decides it (code page 932 for a page in an encoding that
/// pages are not written in), as its number from 1, ":　" and the line, followed by an LF. A UTF-8
/// byte order mark is no part of the first line. An empty file gives an empty text. A file that
/// cannot be read gives the error, and so does a symbolic link (ELOOP), which is not followed.
/// Below `root` (where given) no folder on the way is reached through a link either.
std::variant<std::string, files::FileError> numberedPreview(const std::string& path, const std::string& root = {});

} // namespace tekmiro
