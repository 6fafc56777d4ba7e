/*
 * Converts between EUC-JP bytes and UTF-8 through three lookup tables that the constructor fills
 * and later calls read without changing. Two-byte codes come from the code page 932 table,
 * three-byte codes from the C library's converter. Decoding, checking for undefined codes and
 * mapping text to its decoded form all go through one reader of a single code, which reports how
 * far to advance. Encoding uses the reverse table, where 0 means that a character has no code.
 */
#include "EucJp.h"

#include "CharacterWidths.h"
#include "Cp932.h"
#include "IconvConverter.h"
#include "JisVariants.h"

namespace text {

namespace {

// Lies above the last Unicode code point, 0x10FFFF, so it cannot clash with a decoded character.
constexpr char32_t kUndefined = kUndefinedCharacter;
constexpr char32_t kReplacement = 0xFFFD;
constexpr int kCells = 94;
constexpr unsigned char kKatakanaLead = 0x8E;
constexpr unsigned char kJis0212Lead = 0x8F;
constexpr char32_t kFirstKatakana = 0xFF61;
constexpr char32_t kLastKatakana = 0xFF9F;

bool isJisByte(unsigned char b) {
    return b >= 0xA1 && b <= 0xFE;
}
// 0xDF gives U+FF9F, the last half-width katakana; a higher byte would run past the block.
bool isKatakanaTrail(unsigned char b) {
    return b >= 0xA1 && b <= 0xDF;
}
// Both bytes must have passed `isJisByte`, or the index leaves the table. 0xB0 0xA1 gives 15 * 94
// + 0 = 1410, and 0xFE 0xFE gives 8835, the last entry.
std::size_t cellIndex(unsigned char lead, unsigned char trail) {
    return static_cast<std::size_t>(lead - 0xA1) * kCells + (trail - 0xA1);
}

/// The code page 932 bytes of JIS X 0208 row `row`, cell `cell` (both 1 to 94).
std::string shiftJisOf(int row, int cell) {
    // Two rows share a lead byte. Row 62 gives 0x9F and row 63 jumps to 0xE0, because 0xA0 to 0xDF
    // are not lead bytes in code page 932.
    const int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
    // The odd row takes the lower trail bytes and skips 0x7F: cell 63 gives 0x7E, cell 64 gives
    // 0x80. The even row starts at 0x9F. Row 1, cell 33 thus becomes 0x81 0x60.
    const int trail = row % 2 == 1 ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E;
    return {static_cast<char>(lead), static_cast<char>(trail)};
}

} // namespace

// The tables are built on the first call. If that throws, as when the C library lacks the
// converter, the next call tries again.
const EucJp& EucJp::table() {
    static const EucJp instance;
    return instance;
}

// The reverse table must start zeroed, since 0 marks a free entry; the other two are filled
// completely by the loops.
EucJp::EucJp()
    : jis0208_(new char32_t[kCells * kCells]), jis0212_(new char32_t[kCells * kCells]),
      toBytes_(new std::uint16_t[0x10000]()) {
    CharacterWidths widths;
    for (char32_t ch = 0; ch < 0x80; ++ch)
        widths.add(ch, 1);
    for (char32_t ch = kFirstKatakana; ch <= kLastKatakana; ++ch) {
        // U+FF71 becomes 0x8EB1: the lead byte, then 0x10 + 0xA1.
        toBytes_[ch] = static_cast<std::uint16_t>(kKatakanaLead << 8 | (ch - kFirstKatakana + 0xA1));
        widths.add(ch, 2);
    }

    // The two-byte codes are code page 932's, whose pairs are these rows and cells moved about;
    // going through its table keeps both encodings reading a JIS character alike.
    const Cp932& cp932 = Cp932::table();
    for (int row = 1; row <= kCells; ++row) {
        for (int cell = 1; cell <= kCells; ++cell) {
            const std::string pair = shiftJisOf(row, cell);
            char32_t ch = kUndefined;
            // Checked before decoding, so that whatever text stands in for an undefined pair is
            // not taken for its character.
            if (!cp932.firstUndefined(pair)) {
                const std::string decoded = cp932.decode(pair);
                std::size_t pos = 0;
                ch = nextCodePoint(decoded, pos);
                // A table entry holds a single code point, so a pair that decodes to more counts
                // as undefined.
                if (pos != decoded.size())
                    ch = kUndefined;
            }
            const auto lead = static_cast<unsigned char>(0xA0 + row);
            const auto trail = static_cast<unsigned char>(0xA0 + cell);
            jis0208_[cellIndex(lead, trail)] = ch;
            if (ch == kUndefined)
                continue;
            widths.add(ch, 2);
            // Row and cell order makes the first code of a character the one written.
            if (ch >= 0x80 && ch <= 0xFFFF && toBytes_[ch] == 0)
                toBytes_[ch] = static_cast<std::uint16_t>(lead << 8 | trail);
        }
    }

    // Naming the byte order keeps a byte order mark out of the output, which must be exactly four
    // bytes for `oneCodePoint`. These characters get no entry in `toBytes_`.
    IconvConverter decoder("UTF-32LE", "EUC-JP");
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char bytes[3] = {static_cast<char>(kJis0212Lead), static_cast<char>(lead), static_cast<char>(trail)};
            const char32_t ch = oneCodePoint(decoder.convert(std::string_view(bytes, 3)));
            jis0212_[cellIndex(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))] = ch;
            if (ch != kUndefined)
                widths.add(ch, 3);
        }
    }

    widthIsUniform_ = widths.uniform();

    // Text typed on Linux holds another code point for a few JIS characters; it is the same
    // character, so it gets that character's code.
    for (const JisVariant& variant : kJisVariants)
        if (toBytes_[variant.linuxForm] == 0)
            toBytes_[variant.linuxForm] = toBytes_[variant.windowsForm];
}

// Needs `i` to be inside `bytes`. A broken or cut-off code has length 1, so the byte after it is
// read afresh: in 0xA1 0x41 the "A" survives. A well-formed code with an empty table entry keeps
// its full length.
char32_t EucJp::characterAt(std::string_view bytes, std::size_t i, std::size_t& length) const {
    const auto b = static_cast<unsigned char>(bytes[i]);
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    length = 1;
    if (b < 0x80)
        return b;
    if (b == kKatakanaLead && i + 1 < bytes.size() && isKatakanaTrail(at(i + 1))) {
        length = 2;
        return kFirstKatakana + (at(i + 1) - 0xA1);
    }
    if (b == kJis0212Lead && i + 2 < bytes.size() && isJisByte(at(i + 1)) && isJisByte(at(i + 2))) {
        length = 3;
        return jis0212_[cellIndex(at(i + 1), at(i + 2))];
    }
    if (isJisByte(b) && i + 1 < bytes.size() && isJisByte(at(i + 1))) {
        length = 2;
        return jis0208_[cellIndex(b, at(i + 1))];
    }
    return kUndefined;
}

std::string EucJp::decode(std::string_view bytes) const {
    std::string out;
    // A two-byte code can become three UTF-8 bytes, hence the extra half.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out.push_back(bytes[i]);
            ++i;
            continue;
        }
        std::size_t length = 1;
        const char32_t ch = characterAt(bytes, i, length);
        appendUtf8(out, ch == kUndefined ? kReplacement : ch);
        i += length;
    }
    return out;
}

std::optional<std::size_t> EucJp::firstUndefined(std::string_view bytes) const {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t length = 1;
        if (characterAt(bytes, i, length) == kUndefined)
            return i;
        i += length;
    }
    return std::nullopt;
}

// Stops at the first character without a code and returns it with no bytes, never a partial
// result. Text decoded from three-byte codes can therefore fail here.
EncodedText EucJp::encode(std::string_view utf8) const {
    EncodedText result;
    result.bytes.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t ch = nextCodePoint(utf8, pos);
        if (ch < 0x80) {
            result.bytes.push_back(static_cast<char>(ch));
            continue;
        }
        const std::uint16_t code = ch <= 0xFFFF ? toBytes_[ch] : 0;
        if (code == 0) {
            result.unencodable = ch;
            result.bytes.clear();
            return result;
        }
        result.bytes.push_back(static_cast<char>(code >> 8));
        result.bytes.push_back(static_cast<char>(code & 0xFF));
    }
    return result;
}

// Gives the form a character would have after being written and read back: U+301C has code 0xA1C1,
// which reads as U+FF5E. ASCII and characters without a code stay as they are, so this does not
// fail where `encode` would.
std::string EucJp::inDecodedForms(std::string_view utf8) const {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        const char32_t ch = nextCodePoint(utf8, pos);
        const std::uint16_t code = ch >= 0x80 && ch <= 0xFFFF ? toBytes_[ch] : 0;
        char32_t decoded = ch;
        if (code != 0) {
            std::size_t length = 0;
            const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            decoded = characterAt(std::string_view(bytes, 2), 0, length);
        }
        if (decoded == ch)
            out.append(utf8.substr(start, pos - start));
        else
            appendUtf8(out, decoded);
    }
    return out;
}

} // namespace text
