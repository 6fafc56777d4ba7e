#include "VisibleText.h"

#include "Cp932.h"

#include <algorithm>

namespace text {

namespace {

constexpr std::string_view kCrSign = "␍";
constexpr std::string_view kLfSign = "␊";
constexpr std::size_t kPiece = 64 * 1024;
/// How far past a piece's length to look for a place to cut it.
constexpr std::size_t kLongestCutSearch = 1024;

void appendHexEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += "0123456789ABCDEF"[byte >> 4];
    out += "0123456789ABCDEF"[byte & 0xF];
}

/// Appends decoded UTF-8 whose control characters are still to be shown.
void appendShownControls(std::string& out, std::string_view decoded) {
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(decoded[i]);
        const auto next = i + 1 < decoded.size() ? static_cast<unsigned char>(decoded[i + 1]) : 0;
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // The C1 controls, which some terminals obey even inside UTF-8; only the byte of the
            // same number decodes to one.
            appendHexEscape(out, next);
            ++i;
        } else if (byte == '\r') {
            out += kCrSign;
        } else if (byte == '\n') {
            out += kLfSign;
        } else if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            appendHexEscape(out, byte);
        } else {
            out += decoded[i];
        }
    }
}

/// Where a piece of `bytes` from `start` may end without cutting a character in two: after a
/// byte below 0x40, which in every page encoding is a character of its own and never part of
/// another.
std::size_t pieceEnd(std::string_view bytes, std::size_t start) {
    if (bytes.size() - start <= kPiece)
        return bytes.size();
    std::size_t end = start + kPiece;
    const std::size_t searchEnd = std::min(bytes.size(), end + kLongestCutSearch);
    for (std::size_t at = end; at < searchEnd; ++at) {
        if (static_cast<unsigned char>(bytes[at - 1]) < 0x40)
            return at;
    }
    return end; // a rare cut through a character only shows its two bytes as \xNN or apart
}

} // namespace

std::string visibleText(std::string_view bytes, const TextCodec& codec) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    while (!bytes.empty()) {
        auto undefined = codec.firstUndefined(bytes);
        appendShownControls(out, codec.decode(bytes.substr(0, undefined.value_or(bytes.size()))));
        if (!undefined)
            break;
        appendHexEscape(out, static_cast<unsigned char>(bytes[*undefined]));
        bytes.remove_prefix(*undefined + 1);
    }
    return out;
}

void writeVisibleText(std::ostream& out, std::string_view bytes, const TextCodec& codec) {
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = pieceEnd(bytes, start);
        out << visibleText(bytes.substr(start, end - start), codec);
        start = end;
    }
}

std::string_view lineEndSign(std::string_view end) {
    if (end == "\r\n")
        return "␍␊";
    if (end == "\r")
        return kCrSign;
    if (end == "\n")
        return kLfSign;
    return {};
}

} // namespace text
