#pragma once

#include "text/Cp932.h"
#include "text/TextCodec.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

/// Tells whether a line read from a page (raw bytes in the page's encoding) is, as text, exactly
/// a given code; a character of the code in its Linux form is the JIS character it stands for
/// where the encoding holds JIS characters. Most lines are told apart by their bytes alone; only
/// a line that could still be equal is decoded.
class LineMatcher {
public:
    explicit LineMatcher(std::string_view code, const text::TextCodec& codec = text::Cp932::table());

    bool matches(std::string_view lineBytes) const;

    /// The most bytes a matching line can have: decoding turns at most four bytes into each
    /// character (two in code page 932), so a longer line decodes to a longer text.
    std::size_t longestMatchingLine() const { return longestMatchingLine_; }

    /// The first character of the code that the encoding cannot hold; nothing when it holds all.
    std::optional<char32_t> unencodable() const { return unencodable_; }

private:
    const text::TextCodec* codec_;
    std::string code_;
    std::optional<std::string> encoded_;
    std::optional<char32_t> unencodable_;
    bool lengthDecides_;
    std::size_t longestMatchingLine_ = 0;
};

} // namespace sorvane
