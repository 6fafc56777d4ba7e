#pragma once

#include <string>
#include <string_view>

namespace sorvane {

/// `text` (a file name, a list name) made safe to print on a terminal: control characters, the
/// backslash and bytes that are not UTF-8 are shown as escapes (\n, \t, \\, \xNN), so that a name
/// can neither move the cursor nor pass for two lines.
std::string escapedForTerminal(std::string_view text);

} // namespace sorvane
