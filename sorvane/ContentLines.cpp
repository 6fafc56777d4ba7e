/*
 * Scans the text once, pushing a piece at each break and the rest after the loop: "a\r\n\rb" gives
 * "a", "" and "b".
 */
#include "ContentLines.h"

namespace sorvane {

std::vector<std::string> splitContent(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.emplace_back(text.substr(start));
    return lines;
}

} // namespace sorvane
