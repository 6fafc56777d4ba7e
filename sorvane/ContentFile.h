#pragma once

#include "store/FileError.h"

#include <optional>
#include <string>
#include <variant>

namespace sorvane {

/// The text that a content file puts into the content box: each of its lines, decoded from
/// code page 932, followed by one CR. Nothing when no file exists at `path`.
std::variant<std::optional<std::string>, store::FileError> loadContentFile(const std::string& path);

} // namespace sorvane
