// The file-name pattern agrees with a plain backtracking matcher that reads the pattern as it
// goes: `*` any run, `?` one character, `#` one digit, `[list]` and `[!list]` with ranges, an
// unclosed `[` as itself, anything else as itself.

#include "FuzzSupport.h"

#include "collect/FilePattern.h"

#include <optional>

namespace {

constexpr std::size_t kMostPoints = 24; // keeps the reference quick

class ReferenceMatcher {
public:
    ReferenceMatcher(std::vector<char32_t> pattern, std::vector<char32_t> name)
        : pattern_(std::move(pattern)), name_(std::move(name)), known_((pattern_.size() + 1) * (name_.size() + 1)) {}

    bool matches() { return match(0, 0); }

private:
    /// Whether pattern from `p` matches name from `n`; each pair is worked out once.
    bool match(std::size_t p, std::size_t n) {
        auto& known = known_[p * (name_.size() + 1) + n];
        if (!known)
            known = work(p, n);
        return *known;
    }

    bool work(std::size_t p, std::size_t n) {
        if (p == pattern_.size())
            return n == name_.size();
        char32_t op = pattern_[p];
        if (op == U'*')
            return match(p + 1, n) || (n < name_.size() && match(p, n + 1));
        if (n == name_.size())
            return false;
        char32_t ch = name_[n];
        if (op == U'?')
            return match(p + 1, n + 1);
        if (op == U'#')
            return ch >= U'0' && ch <= U'9' && match(p + 1, n + 1);
        if (op == U'[') {
            std::size_t close = p + 1;
            while (close < pattern_.size() && pattern_[close] != U']')
                ++close;
            if (close < pattern_.size())
                return inList(p + 1, close, ch) && match(close + 1, n + 1);
        }
        return ch == op && match(p + 1, n + 1);
    }

    /// Whether `ch` is taken by the list between `from` and `to` (a leading `!` inverts it).
    bool inList(std::size_t from, std::size_t to, char32_t ch) const {
        bool negated = from < to && pattern_[from] == U'!';
        if (negated)
            ++from;
        bool found = false;
        std::size_t k = from;
        while (k < to) {
            if (k + 2 < to && pattern_[k + 1] == U'-') {
                found = found || (pattern_[k] <= ch && ch <= pattern_[k + 2]);
                k += 3;
            } else {
                found = found || pattern_[k] == ch;
                k += 1;
            }
        }
        return found != negated;
    }

    std::vector<char32_t> pattern_;
    std::vector<char32_t> name_;
    std::vector<std::optional<bool>> known_;
};

/// At most `kMostPoints` code points of `text`, cut at a code point boundary.
std::string_view shortened(std::string_view text) {
    std::vector<char32_t> points = fuzz::referenceCodePoints(text);
    if (points.size() <= kMostPoints)
        return text;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < kMostPoints; ++i) {
        char32_t ch = points[i];
        bool bad = ch >= 0xDC00 && ch <= 0xDCFF; // one bad byte
        bytes += bad ? 1 : fuzz::utf8Of(ch).size();
    }
    return text.substr(0, bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Fields input(data, size);
    std::string_view pattern = shortened(input.field());
    std::string_view name = shortened(input.rest());

    bool engine = collect::FilePattern(pattern).matches(name);
    bool reference = ReferenceMatcher(fuzz::referenceCodePoints(pattern), fuzz::referenceCodePoints(name)).matches();
    if (engine != reference)
        fuzz::fail("pattern " + fuzz::shown(pattern) + " and name " + fuzz::shown(name) + ": FilePattern says " +
                   (engine ? "match" : "no match") + ", the reference says " + (reference ? "match" : "no match"));
    return 0;
}
