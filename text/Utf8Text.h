#pragma once

#include "TextCodec.h"

#include <cstdint>

namespace text {

/// UTF-8 pages: a character is written as itself. Decoding keeps well-formed UTF-8 and turns each
/// byte of an ill-formed sequence into U+FFFD.
class Utf8Text : public TextCodec {
public:
    static const Utf8Text& codec();

    PageEncoding encoding() const override { return PageEncoding::Utf8; }
    std::string decode(std::string_view bytes) const override;
    std::optional<std::size_t> firstUndefined(std::string_view bytes) const override;
    EncodedText encode(std::string_view utf8) const override;
    std::string inDecodedForms(std::string_view utf8) const override { return std::string(utf8); }
    bool widthIsUniform() const override { return true; }
};

/// Whether bytes handed over a piece at a time, cut anywhere, are well-formed UTF-8 (no
/// overlong form, no surrogate, nothing above U+10FFFF) and whether any of them is not ASCII.
class Utf8Scan {
public:
    void feed(std::string_view piece);
    /// True when every byte fed so far, taken as the whole, is well-formed UTF-8 (a sequence cut
    /// off at the end is not).
    bool wellFormed() const;
    bool sawNonAscii() const { return sawNonAscii_; }

private:
    // The state of the sequence in progress across pieces.
    int pending_ = 0;           ///< continuation bytes still expected
    std::uint32_t partial_ = 0; ///< the bits gathered so far
    int length_ = 0;            ///< the length of the sequence in progress
    bool broken_ = false;
    bool sawNonAscii_ = false;
};

} // namespace text
