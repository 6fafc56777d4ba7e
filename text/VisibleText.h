#pragma once

#include "Cp932.h"
#include "TextCodec.h"

#include <ostream>
#include <string>
#include <string_view>

namespace text {

/// The bytes of a line in the encoding of `codec` as UTF-8 that shows every byte and moves no
/// cursor: a byte that the encoding does not define, or a control character other than the tab,
/// shows as \xNN; CR and LF, which a line can hold, show as the signs "␍" and "␊".
std::string visibleText(std::string_view bytes, const TextCodec& codec = Cp932::table());

/// The same written to `out` a piece at a time, so that a line of any length takes little memory.
void writeVisibleText(std::ostream& out, std::string_view bytes, const TextCodec& codec = Cp932::table());

/// The sign for the line end `end` (CR LF, CR or LF) as `visibleText` shows it.
std::string_view lineEndSign(std::string_view end);

} // namespace text
