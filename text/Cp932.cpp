/*
 * Builds tables between code page 932 and Unicode once, by converting each single byte and each
 * lead and trail pair, and from then on converts text by lookup alone. The constructor fills the
 * decoding tables first, because the reverse table takes an encoding only if it decodes back to
 * the same character. Decoding, encoding and the search for undefined bytes then only read these
 * tables. The UTF-8 helpers at the end read and write single code points, with a bad byte read as
 * a surrogate value.
 */
#include "Cp932.h"

#include "CharacterWidths.h"
#include "IconvConverter.h"
#include "JisVariants.h"

#include <array>
#include <cstdio>

namespace text {

namespace {

constexpr char32_t kUndefined = kUndefinedCharacter;
constexpr char32_t kReplacement = 0xFFFD;

// The gap between the ranges holds the single-byte katakana, 0xA1 to 0xDF, which must not swallow
// the byte after them.
bool isLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// A trail can be an ASCII value such as 0x5C, so a byte can be judged only by walking from the
// start of a character.
bool isTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

} // namespace

const Cp932& Cp932::table() {
    // Built on the first call; the language makes concurrent first calls wait for the one that
    // builds it.
    static const Cp932 instance;
    return instance;
}

// The `()` zeroes `toBytes_`, where 0 means no encoding. The other two arrays start uninitialised
// and are filled completely below.
Cp932::Cp932() : single_(new char32_t[256]), pairs_(new char32_t[256 * 256]), toBytes_(new std::uint16_t[0x10000]()) {
    IconvConverter decoder("UTF-32LE", "CP932");
    CharacterWidths widths;
    for (int b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        // A lead byte alone counts as undefined, which is how a lead without a valid trail is
        // later found and shown as U+FFFD.
        single_[b] = isLead(static_cast<unsigned char>(b)) ? kUndefined
                                                           : oneCodePoint(decoder.convert(std::string_view(&byte, 1)));
        if (single_[b] != kUndefined)
            widths.add(single_[b], 1);
    }
    // Slots that the lead and trail loops never reach must read as undefined too.
    for (int i = 0; i < 256 * 256; ++i)
        pairs_[i] = kUndefined;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLead(static_cast<unsigned char>(lead)))
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!isTrail(static_cast<unsigned char>(trail)))
                continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char32_t ch = oneCodePoint(decoder.convert(std::string_view(pair, 2)));
            // The index equals the two bytes read as one number, 0x93 0xFA being 0x93FA.
            // `toBytes_` holds the same number, so decodedCharacter can use it as an index
            // directly.
            pairs_[lead * 256 + trail] = ch;
            if (ch != kUndefined)
                widths.add(ch, 2);
        }
    }

    // The canonical encoding of each character is the one the C library writes, provided it
    // reads back as the same character (which rules out look-alike fallbacks).
    IconvConverter encoder("CP932", "UTF-32LE");
    // Taken from the decoding tables only; the Linux forms added below are never a result of
    // decoding and do not count.
    widthIsUniform_ = widths.uniform();
    for (char32_t ch = 0; ch <= 0xFFFF; ++ch) {
        if (!widths.known(ch))
            continue;
        // UTF-32LE puts the lowest byte first, and the upper two are zero because `ch` is at most
        // 0xFFFF: U+65E5 becomes E5 65 00 00.
        const char utf32[4] = {static_cast<char>(ch & 0xFF), static_cast<char>((ch >> 8) & 0xFF), 0, 0};
        std::string bytes = encoder.convert(std::string_view(utf32, 4));
        if (bytes.size() == 1 && single_[static_cast<unsigned char>(bytes[0])] == ch)
            toBytes_[ch] = static_cast<unsigned char>(bytes[0]);
        else if (bytes.size() == 2 &&
                 pairs_[static_cast<unsigned char>(bytes[0]) * 256 + static_cast<unsigned char>(bytes[1])] == ch)
            toBytes_[ch] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                                      static_cast<unsigned char>(bytes[1]));
    }

    // Text typed on Linux holds another code point for a few JIS characters; it is the same
    // character, so it gets that character's bytes.
    for (const JisVariant& variant : kJisVariants)
        if (toBytes_[variant.linuxForm] == 0)
            toBytes_[variant.linuxForm] = toBytes_[variant.windowsForm];
}

std::optional<std::size_t> Cp932::firstUndefined(std::string_view bytes) const {
    for (std::size_t i = 0; i < bytes.size();) {
        auto b = static_cast<unsigned char>(bytes[i]);
        char32_t ch;
        std::size_t length = 1;
        // The same steps as in `decode`, so the offset returned is where its first U+FFFD for
        // undefined bytes comes from. For an undefined pair that is the lead's offset.
        if (b >= 0x80 && isLead(b) && i + 1 < bytes.size() && isTrail(static_cast<unsigned char>(bytes[i + 1]))) {
            ch = pairs_[b * 256 + static_cast<unsigned char>(bytes[i + 1])];
            length = 2;
        } else {
            ch = single_[b];
        }
        if (ch == kUndefined)
            return i;
        i += length;
    }
    return std::nullopt;
}

std::string Cp932::decode(std::string_view bytes) const {
    std::string out;
    // Two bytes often become three in UTF-8. This is only a first guess, and the string grows if
    // single-byte katakana need more.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size();) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(single_[b]));
            ++i;
            continue;
        }
        char32_t ch;
        // A lead followed by a byte that is no trail is looked up alone, so 0x82 0x20 gives U+FFFD
        // and then a space. An undefined pair with a valid trail uses up both bytes and gives one
        // U+FFFD.
        if (isLead(b) && i + 1 < bytes.size() && isTrail(static_cast<unsigned char>(bytes[i + 1]))) {
            ch = pairs_[b * 256 + static_cast<unsigned char>(bytes[i + 1])];
            i += 2;
        } else {
            ch = single_[b];
            ++i;
        }
        appendUtf8(out, ch == kUndefined ? kReplacement : ch);
    }
    return out;
}

Cp932::Encoded Cp932::encode(std::string_view utf8) const {
    Encoded result;
    result.bytes.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t ch = nextCodePoint(utf8, pos);
        std::uint16_t code = ch <= 0xFFFF ? toBytes_[ch] : 0;
        // Code 0 means no encoding except for U+0000, whose encoding really is the byte 0.
        // Characters above U+FFFF have no slot and end here as well, as does a byte that is not
        // UTF-8. The result then holds no bytes, only the first refused character.
        if (code == 0 && ch != 0) {
            result.unencodable = ch;
            result.bytes.clear();
            return result;
        }
        // The high byte goes first: 0x93FA is written as 0x93, 0xFA, while a single-byte code
        // skips this step.
        if (code > 0xFF)
            result.bytes.push_back(static_cast<char>(code >> 8));
        result.bytes.push_back(static_cast<char>(code & 0xFF));
    }
    return result;
}

std::string Cp932::inDecodedForms(std::string_view utf8) const {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        char32_t ch = nextCodePoint(utf8, pos);
        std::uint16_t code = ch <= 0xFFFF ? toBytes_[ch] : 0;
        char32_t decoded = code != 0 ? decodedCharacter(code) : ch;
        // Unchanged characters are copied as their original bytes. For a byte that is not UTF-8
        // this is essential, since `ch` is then a surrogate value that appendUtf8 would write as
        // three bytes.
        if (decoded == ch)
            out.append(utf8.substr(start, pos - start));
        else
            appendUtf8(out, decoded);
    }
    return out;
}

std::string codePointName(char32_t ch) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(ch));
    return name;
}

// Does not check `ch`: a surrogate is written as three bytes, so callers must replace one
// beforehand if the output has to be valid UTF-8.
void appendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

// `pos` must be inside `text`. Each call moves it forward by at least one byte, so loops over it
// end.
char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b = at(pos);
    // The high bits of the first byte give the length. A continuation byte or one from 0xF8 up
    // gets 0, which marks it as unable to start a character.
    int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 1) {
        ++pos;
        return b;
    }
    if (length == 0 || pos + length > text.size()) {
        ++pos;
        return 0xDC00 + b;
    }
    // Keeps the payload bits of the first byte. For E6 97 A5 the mask is 0x0F, leaving 6; the next
    // bytes add six bits each, giving 0x197 and then 0x65E5.
    char32_t ch = b & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        if ((at(pos + k) & 0xC0) != 0x80) {
            // Only the first byte is given up, so the byte that broke the sequence is read afresh
            // by the next call.
            ++pos;
            return 0xDC00 + b;
        }
        ch = ch << 6 | (at(pos + k) & 0x3F);
    }
    // The smallest value that needs each length, indexed by length. C0 80 yields 0, below 0x80, so
    // it is refused as overlong and read as 0xDCC0 and then 0xDC80.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ch < kMinimum[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
        ++pos;
        return 0xDC00 + b;
    }
    pos += length;
    return ch;
}

} // namespace text
