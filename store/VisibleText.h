#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace store {

/// Code page 932 bytes of a line as UTF-8 that shows every byte and moves no cursor: a byte
/// that code page 932 does not define, or a control character other than the tab, shows as
/// \xNN; CR and LF, which a line can hold, show as the signs "␍" and "␊", which no code page 932
/// text decodes to.
std::string visibleText(std::string_view bytes);

/// The same written to `out` a piece at a time, so that a line of any length takes little memory.
void writeVisibleText(std::ostream& out, std::string_view bytes);

/// The sign for the line end `end` (CR LF, CR or LF) as `visibleText` shows it.
std::string_view lineEndSign(std::string_view end);

} // namespace store
