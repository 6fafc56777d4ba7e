#include "TerminalText.h"

#include "text/Cp932.h"

namespace sorvane {

namespace {

void appendHexEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += "0123456789abcdef"[byte >> 4];
    out += "0123456789abcdef"[byte & 0xF];
}

/// The marks and embeddings that change the order in which a terminal shows the characters
/// around them, so that a name could read as another path.
bool isBidiControl(char32_t ch) {
    return ch == 0x200E || ch == 0x200F || (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069);
}

void appendCodePointEscape(std::string& out, char32_t ch) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += "0123456789abcdef"[(ch >> shift) & 0xF];
}

} // namespace

std::string escapedForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t ch = text::nextCodePoint(text, pos);
        if (ch >= 0xDC00 && ch <= 0xDCFF && pos == start + 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
            appendHexEscape(out, static_cast<unsigned char>(text[start])); // not UTF-8
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\\') {
            out += "\\\\";
        } else if (ch < 0x20 || ch == 0x7F) {
            appendHexEscape(out, static_cast<unsigned char>(ch));
        } else if (ch >= 0x80 && ch <= 0x9F) {
            // The C1 controls, which some terminals obey even inside UTF-8.
            for (std::size_t i = start; i < pos; ++i)
                appendHexEscape(out, static_cast<unsigned char>(text[i]));
        } else if (isBidiControl(ch)) {
            appendCodePointEscape(out, ch);
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

} // namespace sorvane
