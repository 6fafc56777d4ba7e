#pragma once

#include "TextCodec.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace text {

/// Code page 932 (Shift_JIS as Windows writes it) to and from UTF-8.
///
/// Decoding never fails: a byte or byte pair that code page 932 does not define becomes U+FFFD.
/// Encoding refuses a character that code page 932 cannot hold instead of substituting it,
/// and never uses a look-alike fallback (U+00A5 is not written as 0x5C). The Linux form of a JIS
/// character (JisVariants.h) is that character, so it is written as its bytes, which decode to
/// the Windows form.
/// Text that must come out unchanged is kept as its original bytes; only new text is encoded.
class Cp932 : public TextCodec {
public:
    /// The one shared, immutable conversion table.
    static const Cp932& table();

    PageEncoding encoding() const override { return PageEncoding::Cp932; }

    std::string decode(std::string_view bytes) const override;

    /// Where the first byte (or byte pair) that code page 932 does not define starts in `bytes`,
    /// which `decode` turns into U+FFFD; nothing when every byte is defined.
    std::optional<std::size_t> firstUndefined(std::string_view bytes) const override;

    using Encoded = EncodedText; ///< the name callers of this class have always used
    Encoded encode(std::string_view utf8) const override;

    /// `utf8` with each character in the form that decoding its bytes gives (U+301C becomes
    /// U+FF5E), so that it can be compared with decoded text. A character without bytes and a
    /// byte that is not UTF-8 stay as they are.
    std::string inDecodedForms(std::string_view utf8) const override;

    /// True when every character has encodings of one byte length only, so two texts whose
    /// encodings differ in length can never decode to the same text.
    bool widthIsUniform() const override { return widthIsUniform_; }

private:
    Cp932();

    /// The character that the canonical bytes `code` (as in `toBytes_`) decode to.
    char32_t decodedCharacter(std::uint16_t code) const { return code > 0xFF ? pairs_[code] : single_[code]; }

    std::unique_ptr<char32_t[]> single_;
    std::unique_ptr<char32_t[]> pairs_; // lead * 256 + trail
    bool widthIsUniform_ = true;
    // Reverse map: U+0000..U+FFFF to the canonical bytes (0 = none; single bytes in the low byte).
    std::unique_ptr<std::uint16_t[]> toBytes_;
};

/// The usual name of a code point, such as "U+00A5".
std::string codePointName(char32_t ch);

/// Appends the UTF-8 form of `ch` to `out`.
void appendUtf8(std::string& out, char32_t ch);

/// Reads one code point from UTF-8 at `pos`, advancing it; an invalid byte reads as
/// U+DC00 + byte so that any byte string maps to a distinct sequence.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

} // namespace text
