#pragma once

#include <string>
#include <string_view>

namespace text {

/// A path as UTF-8 fit to show: each component that is valid UTF-8 stays as it is, one that is
/// not but is whole code page 932 (a name written on Windows) is decoded, and any other keeps
/// its bytes, which the display then shows as U+FFFD.
std::string displayPath(std::string_view pathBytes);

} // namespace text
