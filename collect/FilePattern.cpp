/*
 * Compiles a file-name pattern into tokens once, then tests names against them. Pattern and name
 * are both cut into code points first, so that a ? or a list stands for a whole character, not for
 * one of its bytes. Matching only reads the tokens, one against one character at a time, except
 * for stars, which the walk over the name handles itself.
 */
#include "FilePattern.h"

#include "text/Cp932.h"

namespace collect {

namespace {

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> points;
    points.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        points.push_back(text::nextCodePoint(text, pos));
    return points;
}

} // namespace

FilePattern::FilePattern(std::string_view pattern) {
    std::vector<char32_t> points = codePoints(pattern);
    for (std::size_t i = 0; i < points.size(); ++i) {
        char32_t ch = points[i];
        if (ch == U'*') {
            // A run of stars is kept as one, since a second adds nothing: a**b gives three tokens.
            if (tokens_.empty() || tokens_.back().kind != Kind::AnyRun)
                tokens_.push_back(Token{Kind::AnyRun, 0, {}});
        } else if (ch == U'?') {
            tokens_.push_back(Token{Kind::AnyOne, 0, {}});
        } else if (ch == U'#') {
            tokens_.push_back(Token{Kind::Digit, 0, {}});
        } else if (ch == U'[') {
            std::size_t close = i + 1;
            while (close < points.size() && points[close] != U']')
                ++close;
            // Only the bracket becomes a literal; what follows is read as usual, so in [* the star
            // still matches any run.
            if (close == points.size()) {
                tokens_.push_back(Token{Kind::Literal, ch, {}});
                continue;
            }
            Token token{Kind::InList, 0, {}};
            std::size_t k = i + 1;
            if (k < close && points[k] == U'!') {
                token.kind = Kind::NotInList;
                ++k;
            }
            for (; k < close; ++k) {
                // A range needs a character on both sides of the dash: [a-] gives a and the dash,
                // each as a range of one.
                if (k + 2 < close && points[k + 1] == U'-') {
                    token.ranges.push_back({points[k], points[k + 2]});
                    k += 2;
                } else {
                    token.ranges.push_back({points[k], points[k]});
                }
            }
            tokens_.push_back(std::move(token));
            i = close;
        } else {
            tokens_.push_back(Token{Kind::Literal, ch, {}});
        }
    }
}

bool FilePattern::matchesOne(const Token& token, char32_t ch) const {
    switch (token.kind) {
    case Kind::Literal:
        return ch == token.literal;
    case Kind::AnyOne:
        return true;
    case Kind::Digit:
        return ch >= U'0' && ch <= U'9';
    case Kind::InList:
    case Kind::NotInList: {
        bool inList = false;
        for (const Range& range : token.ranges)
            inList = inList || (ch >= range.first && ch <= range.last);
        // An empty list has no ranges, so [] matches no character and [!] matches any one.
        return inList == (token.kind == Kind::InList);
    }
    case Kind::AnyRun:
        break;
    }
    return false;
}

bool FilePattern::matches(std::string_view name) const {
    std::vector<char32_t> points = codePoints(name);
    // Greedy matching that goes back to the latest `*` on a mismatch: linear in practice,
    // never worse than name length times pattern length.
    std::size_t t = 0, c = 0;
    std::size_t starToken = std::string_view::npos, starChar = 0;
    while (c < points.size()) {
        if (t < tokens_.size() && tokens_[t].kind == Kind::AnyRun) {
            starToken = t++;
            starChar = c;
        } else if (t < tokens_.size() && matchesOne(tokens_[t], points[c])) {
            ++t;
            ++c;
        } else if (starToken != std::string_view::npos) {
            // The latest star takes one more character and the rest is tried again. With *ab on
            // aab, b fails against the second a, so the star takes the first a and ab matches the
            // rest.
            t = starToken + 1;
            c = ++starChar;
        } else {
            return false;
        }
    }
    while (t < tokens_.size() && tokens_[t].kind == Kind::AnyRun)
        ++t;
    return t == tokens_.size();
}

} // namespace collect
