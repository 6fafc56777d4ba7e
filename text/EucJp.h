#pragma once

#include "TextCodec.h"

#include <cstdint>
#include <memory>

namespace text {

/// EUC-JP as browsers read and write it, derived from the code page 932 table: its two-byte
/// codes are the same JIS X 0208 table (with the NEC and IBM rows that code page 932 puts within
/// JIS rows 1 to 94), 0x8E with a byte is a half-width katakana, and 0x8F with two bytes a
/// JIS X 0212 character, which is read but never written. A character with several codes is
/// written as the first of them in JIS order. The Linux form of a JIS character is that
/// character (U+301C is written as 0xA1C1, as U+FF5E is).
class EucJp : public TextCodec {
public:
    static const EucJp& table();

    PageEncoding encoding() const override { return PageEncoding::EucJp; }
    std::string decode(std::string_view bytes) const override;
    std::optional<std::size_t> firstUndefined(std::string_view bytes) const override;
    EncodedText encode(std::string_view utf8) const override;
    std::string inDecodedForms(std::string_view utf8) const override;
    bool widthIsUniform() const override { return widthIsUniform_; }

private:
    EucJp();

    /// The character whose code starts at `bytes[i]`, and the code's `length`; 0xFFFFFFFF for a
    /// code that the tables do not define, with the bytes to pass over as `length`.
    char32_t characterAt(std::string_view bytes, std::size_t i, std::size_t& length) const;

    std::unique_ptr<char32_t[]> jis0208_;      // (lead - 0xA1) * 94 + (trail - 0xA1)
    std::unique_ptr<char32_t[]> jis0212_;      // the same for the two bytes after 0x8F
    std::unique_ptr<std::uint16_t[]> toBytes_; // U+0000..U+FFFF to the two bytes (0 = none)
    bool widthIsUniform_ = true;
};

} // namespace text
