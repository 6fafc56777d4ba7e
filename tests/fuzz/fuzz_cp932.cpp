// The code page 932 codec: decoding any bytes gives well-formed UTF-8, one character for each
// byte or lead-trail pair; every character it gives but U+FFFD encodes to bytes that decode to
// it again; encoding decoded text and decoding it again changes nothing; plain ASCII goes
// through both ways unchanged; and whatever UTF-8 encodes decodes back to itself, but for the
// Linux form of a JIS character, which encodes as its Windows form and comes back as that.

#include "FuzzSupport.h"

#include "text/Cp932.h"
#include "text/JisVariants.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool isTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

/// The bytes cut into what should decode to one character each: a lead byte with a trail
/// byte after it, or any other single byte.
std::vector<std::string_view> pieces(std::string_view bytes) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < bytes.size();) {
        bool pair = isLead(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() &&
                    isTrail(static_cast<unsigned char>(bytes[i + 1]));
        out.push_back(bytes.substr(i, pair ? 2 : 1));
        i += pair ? 2 : 1;
    }
    return out;
}

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// `text` with each Linux form of a JIS character in its Windows form; a byte that is not
/// UTF-8 stays as it is.
std::string inWindowsForms(std::string_view text) {
    std::string out;
    for (char32_t ch : fuzz::referenceCodePoints(text)) {
        if (ch >= 0xDC80 && ch <= 0xDCFF) {
            out.push_back(static_cast<char>(ch - 0xDC00));
            continue;
        }
        for (const text::JisVariant& variant : text::kJisVariants)
            if (ch == variant.linuxForm)
                ch = variant.windowsForm;
        out += fuzz::utf8Of(ch);
    }
    return out;
}

std::string hex(char32_t ch) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const text::Cp932& codec = text::Cp932::table();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string text = codec.decode(bytes);
    if (!fuzz::isUtf8(text))
        fuzz::fail("decode gives ill-formed UTF-8 " + fuzz::shown(text) + " for " + fuzz::shown(bytes));

    // Decoding goes piece by piece, one character a piece.
    std::string joined;
    std::set<std::string_view> checked;
    for (std::string_view piece : pieces(bytes)) {
        std::string one = codec.decode(piece);
        std::vector<char32_t> points = fuzz::referenceCodePoints(one);
        if (points.size() != 1)
            fuzz::fail("the piece " + fuzz::shown(piece) + " decodes to " + std::to_string(points.size()) +
                       " characters " + fuzz::shown(one));
        joined += one;
        char32_t ch = points[0];
        if (piece.size() == 1 && static_cast<unsigned char>(piece[0]) < 0x80 && one != piece)
            fuzz::fail("the ASCII byte " + fuzz::shown(piece) + " decodes to " + hex(ch));
        if (ch == kReplacement || !checked.insert(piece).second)
            continue;
        auto encoded = codec.encode(one);
        if (encoded.unencodable)
            fuzz::fail("the piece " + fuzz::shown(piece) + " decodes to " + hex(ch) + ", which does not encode");
        if (codec.decode(encoded.bytes) != one)
            fuzz::fail(hex(ch) + " (from " + fuzz::shown(piece) + ") encodes to " + fuzz::shown(encoded.bytes) +
                       ", which decodes to " + fuzz::shown(codec.decode(encoded.bytes)));
        if (codec.widthIsUniform() && encoded.bytes.size() != piece.size())
            fuzz::fail("the widths are said to be uniform, but " + hex(ch) + " decodes from " + fuzz::shown(piece) +
                       " and encodes to " + fuzz::shown(encoded.bytes));
    }
    if (joined != text)
        fuzz::fail("decoding the pieces one by one gives " + fuzz::shown(joined) + ", the whole gives " +
                   fuzz::shown(text));

    // Decoded text goes through encode and decode unchanged; only U+FFFD cannot be encoded.
    auto encoded = codec.encode(text);
    bool hasReplacement = text.find("\xEF\xBF\xBD") != std::string::npos;
    if (hasReplacement) {
        if (encoded.unencodable != kReplacement)
            fuzz::fail("text with U+FFFD " + fuzz::shown(text) + " is not refused for U+FFFD");
    } else {
        if (encoded.unencodable)
            fuzz::fail("decoded text " + fuzz::shown(text) + " does not encode: " + hex(*encoded.unencodable));
        if (codec.decode(encoded.bytes) != text)
            fuzz::fail("decode(encode(decode(x))) " + fuzz::shown(codec.decode(encoded.bytes)) + " differs from " +
                       fuzz::shown(text));
    }
    if (isAscii(bytes) && (encoded.unencodable || encoded.bytes != bytes || text != bytes))
        fuzz::fail("ASCII bytes " + fuzz::shown(bytes) + " do not go through decode and encode unchanged");
    if (codec.inDecodedForms(text) != text)
        fuzz::fail("decoded text " + fuzz::shown(text) +
                   " is not in its decoded forms: " + fuzz::shown(codec.inDecodedForms(text)));

    // The input read as UTF-8: what encodes decodes back to itself, a Linux form as its Windows
    // form, and encodes as the Windows forms do; a refusal names the first character that has
    // no encoding.
    const std::string windowsForms = inWindowsForms(bytes);
    if (codec.inDecodedForms(bytes) != windowsForms)
        fuzz::fail("the decoded forms of " + fuzz::shown(bytes) + " are " + fuzz::shown(codec.inDecodedForms(bytes)) +
                   ", not " + fuzz::shown(windowsForms));
    auto fromUtf8 = codec.encode(bytes);
    auto fromWindowsForms = codec.encode(windowsForms);
    if (fromUtf8.unencodable != fromWindowsForms.unencodable || fromUtf8.bytes != fromWindowsForms.bytes)
        fuzz::fail("UTF-8 " + fuzz::shown(bytes) + " encodes otherwise than its Windows forms " +
                   fuzz::shown(windowsForms));
    if (!fromUtf8.unencodable) {
        if (!fuzz::isUtf8(bytes))
            fuzz::fail("ill-formed UTF-8 " + fuzz::shown(bytes) + " encodes to " + fuzz::shown(fromUtf8.bytes));
        if (codec.decode(fromUtf8.bytes) != windowsForms)
            fuzz::fail("UTF-8 " + fuzz::shown(bytes) + " encodes to " + fuzz::shown(fromUtf8.bytes) +
                       ", which decodes to " + fuzz::shown(codec.decode(fromUtf8.bytes)) + ", not to " +
                       fuzz::shown(windowsForms));
    } else if (fuzz::isUtf8(bytes)) {
        std::vector<char32_t> points = fuzz::referenceCodePoints(bytes);
        auto first = std::find_if(points.begin(), points.end(),
                                  [&](char32_t ch) { return codec.encode(fuzz::utf8Of(ch)).unencodable.has_value(); });
        if (first == points.end() || *first != *fromUtf8.unencodable)
            fuzz::fail("UTF-8 " + fuzz::shown(bytes) + " is refused for " + hex(*fromUtf8.unencodable) +
                       ", not for the first character without an encoding");
    }
    return 0;
}
