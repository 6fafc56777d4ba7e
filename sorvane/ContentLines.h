#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

/// Cuts the content text into the lines of a block. A break is a CR or an LF together with
/// one LF directly after it (so CR LF and LF LF are one break each, CR CR two); every piece,
/// the last one included, is a line, so an empty text gives one empty line.
std::vector<std::string> splitContent(std::string_view text);

} // namespace sorvane
