/*
 * Cuts bytes into views that keep their line ends, so the lines put together give the input again,
 * and measures or checks those ends. In LF mode only LF ends a line; otherwise CR does, with an LF
 * right after it.
 */
#include "TextLines.h"

namespace text {

std::string_view textLineAt(std::string_view bytes, std::size_t start, files::LineEnd lineEnd) {
    const char endByte = lineEnd == files::LineEnd::Lf ? '\n' : '\r';
    std::size_t end = bytes.find(endByte, start);
    if (end == std::string_view::npos)
        return bytes.substr(start);
    // For "a\r\nb" read from 0, the CR is at 1, `end` becomes 2 and then 3, and the line is
    // "a\r\n".
    ++end;
    if (endByte == '\r' && end < bytes.size() && bytes[end] == '\n')
        ++end;
    return bytes.substr(start, end - start);
}

std::vector<std::string_view> textLines(std::string_view bytes, files::LineEnd lineEnd) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < bytes.size(); start += lines.back().size())
        lines.push_back(textLineAt(bytes, start, lineEnd));
    return lines;
}

std::size_t lineEndLength(std::string_view line, files::LineEnd lineEnd) {
    if (lineEnd == files::LineEnd::Lf)
        return line.ends_with('\n') ? 1 : 0;
    if (line.ends_with("\r\n"))
        return 2;
    return line.ends_with('\r') ? 1 : 0;
}

bool lineEndsChange(std::string_view bytes, files::LineEnd lineEnd) {
    if (lineEnd == files::LineEnd::Lf)
        return false;
    for (std::size_t cr = bytes.find('\r'); cr != std::string_view::npos; cr = bytes.find('\r', cr + 1)) {
        // A CR as the last byte counts as alone, and testing that first keeps the next read in
        // bounds.
        if (cr + 1 == bytes.size() || bytes[cr + 1] != '\n')
            return true;
    }
    return false;
}

} // namespace text
