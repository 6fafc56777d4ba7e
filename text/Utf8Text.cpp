/*
 * Decodes, checks and encodes UTF-8, skipping ASCII runs eight bytes at a time and judging the
 * rest one character at a time. Whole strings go through `sequenceLength`, which narrows the range
 * of the second byte; `Utf8Scan` instead gathers the bits and judges the finished value, because
 * its input may be cut inside a character. Both must accept the same sequences.
 */
#include "Utf8Text.h"

#include "Cp932.h"

#include <cstring>

namespace text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

/// How many bytes from `i` the ASCII run goes on, looked at eight at a time.
std::size_t asciiRun(std::string_view bytes, std::size_t i) {
    const std::size_t start = i;
    while (i + 8 <= bytes.size()) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        // One set high bit means a byte that is not ASCII is among the eight; the loop below finds
        // which, whatever the byte order.
        if ((word & kHighBits) != 0)
            break;
        i += 8;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i - start;
}

/// The length of the well-formed sequence at `bytes[i]`, or 0 when none starts there.
std::size_t sequenceLength(std::string_view bytes, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    const unsigned char b = at(i);
    if (b < 0x80)
        return 1;
    std::size_t length;
    unsigned char secondLow = 0x80, secondHigh = 0xBF; // what the lead allows as the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            secondLow = 0xA0; // shorter forms are overlong
        else if (b == 0xED)
            secondHigh = 0x9F; // beyond are the surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            secondLow = 0x90;
        else if (b == 0xF4)
            secondHigh = 0x8F; // beyond is past U+10FFFF
    } else {
        return 0;
    }
    // The length test comes first to keep the reads in bounds. Both limits lie within 0x80..0xBF,
    // so the second byte is proved a continuation here and the loop starts at the third. ED A0 80
    // fails because A0 is above 9F.
    if (i + length > bytes.size() || at(i + 1) < secondLow || at(i + 1) > secondHigh)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!continuation(at(i + k)))
            return 0;
    return length;
}

} // namespace

const Utf8Text& Utf8Text::codec() {
    static const Utf8Text instance;
    return instance;
}

std::string Utf8Text::decode(std::string_view bytes) const {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t run = asciiRun(bytes, i);
        out.append(bytes.substr(i, run));
        i += run;
        // `sequenceLength` reads its first byte unchecked, so a run that reaches the end must stop
        // here.
        if (i == bytes.size())
            break;
        const std::size_t length = sequenceLength(bytes, i);
        if (length == 0) {
            appendUtf8(out, kReplacement);
            // Skips one byte only, so the next can start a character: E2 82 41 gives U+FFFD twice
            // and then "A".
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::optional<std::size_t> Utf8Text::firstUndefined(std::string_view bytes) const {
    for (std::size_t i = 0; i < bytes.size();) {
        i += asciiRun(bytes, i);
        if (i == bytes.size())
            break;
        // Takes the same steps as `decode`, so the position returned is where that puts its first
        // U+FFFD for an undefined byte.
        const std::size_t length = sequenceLength(bytes, i);
        if (length == 0)
            return i;
        i += length;
    }
    return std::nullopt;
}

EncodedText Utf8Text::encode(std::string_view utf8) const {
    for (std::size_t pos = 0; pos < utf8.size();) {
        pos += asciiRun(utf8, pos);
        if (pos == utf8.size())
            break;
        // Moves `pos` past the character; the loop has no other step for one that is not ASCII.
        const char32_t ch = nextCodePoint(utf8, pos);
        // A byte that is not UTF-8 reads as U+DC80..U+DCFF, which well-formed text never holds.
        if (ch == kReplacement || (ch >= 0xDC80 && ch <= 0xDCFF))
            return EncodedText{{}, ch};
    }
    return EncodedText{std::string(utf8), std::nullopt};
}

void Utf8Scan::feed(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size();) {
        if (broken_)
            return; // nothing changes any more: a break comes only from a byte that is not ASCII
        if (pending_ == 0) {
            i += asciiRun(piece, i);
            if (i == piece.size())
                return;
            // Set before the lead is judged, so an invalid byte counts as not ASCII too.
            sawNonAscii_ = true;
            const auto b = static_cast<unsigned char>(piece[i++]);
            if (b >= 0xC2 && b <= 0xDF) {
                // Keeps the lead's payload bits: five here, four for a length of three, three for
                // a length of four.
                length_ = 2, partial_ = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                length_ = 3, partial_ = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                length_ = 4, partial_ = b & 0x07;
            } else {
                broken_ = true;
                continue;
            }
            pending_ = length_ - 1;
            continue;
        }
        const auto b = static_cast<unsigned char>(piece[i++]);
        if ((b & 0xC0) != 0x80) {
            broken_ = true;
            continue;
        }
        // Each continuation adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        partial_ = partial_ << 6 | (b & 0x3F);
        if (--pending_ > 0)
            continue;
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // The least value for each length rejects overlong forms: E0 80 80 gathers 0, below 0x800.
        // `length_` is 2 to 4 here, so the first two entries only fill the index.
        if (partial_ < kLeast[length_] || partial_ > 0x10FFFF || (partial_ >= 0xD800 && partial_ <= 0xDFFF))
            broken_ = true;
    }
}

bool Utf8Scan::wellFormed() const {
    return !broken_ && pending_ == 0;
}

} // namespace text
