#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace collect {

/// A file-name pattern, matched against a whole name.
///
/// `*` matches any run of characters (also none), `?` any one character, `#` one digit 0-9,
/// `[list]` one character of the list and `[!list]` one character not in it, where `a-z` in a
/// list stands for every character from a to z. Any other character matches itself, upper and
/// lower case apart. A `[` without a closing `]` matches itself.
class FilePattern {
public:
    explicit FilePattern(std::string_view pattern);

    /// Whether the whole of `name` (UTF-8; other bytes compare as themselves) matches.
    bool matches(std::string_view name) const;

private:
    enum class Kind { Literal, AnyRun, AnyOne, Digit, InList, NotInList };
    struct Range {
        char32_t first, last;
    };
    struct Token {
        Kind kind;
        char32_t literal = 0;
        std::vector<Range> ranges;
    };

    bool matchesOne(const Token& token, char32_t ch) const;

    std::vector<Token> tokens_;
};

} // namespace collect
