#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

/// Tells whether a line read from a file (raw code page 932 bytes) is, as text, exactly a
/// given code; a character of the code in its Linux form is the JIS character it stands for.
/// Most lines are told apart by their bytes alone; only a line that could still be equal is
/// decoded.
class LineMatcher {
public:
    explicit LineMatcher(std::string_view code);

    bool matches(std::string_view lineBytes) const;

    /// The most bytes a matching line can have: decoding turns one or two bytes into each
    /// character, so a line longer than twice the code's characters decodes to a longer text.
    std::size_t longestMatchingLine() const { return longestMatchingLine_; }

private:
    std::string code_;
    std::optional<std::string> encoded_;
    bool lengthDecides_;
    std::size_t longestMatchingLine_ = 0;
};

} // namespace sorvane
