#pragma once

#include <string>
#include <string_view>

namespace sorvane {

/// `text` (a file name, a list name) made safe to print on a terminal: control characters, the
/// backslash and bytes that are not UTF-8 are shown as escapes (\n, \t, \\, \xNN), and so are the
/// bidirectional controls (\u200e, \u202e, ...), so that a name can neither move the cursor, nor
/// pass for two lines, nor reorder how the rest of the line reads.
std::string escapedForTerminal(std::string_view text);

} // namespace sorvane
