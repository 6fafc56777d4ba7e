/*
 * Matches file names against wildcard patterns, one table row at a time. Each row goes through the
 * parameterised test, which builds a fresh pattern, asks it about the name and compares the answer
 * with the one the row expects. Names that must match stand beside near misses, so a pattern that
 * took or refused everything would fail.
 */
#include "collect/FilePattern.h"

#include <gtest/gtest.h>

namespace {

struct PatternCase {
    std::string pattern;
    std::string name;
    bool matches;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.pattern << " vs " << c.name;
}

class FilePatternMatching : public testing::TestWithParam<PatternCase> {};

TEST_P(FilePatternMatching, matchesTheWholeName) {
    const PatternCase& c = GetParam();
    EXPECT_EQ(collect::FilePattern(c.pattern).matches(c.name), c.matches) << c.pattern << " vs " << c.name;
}

// A match covers the whole name and heeds case. A "[" that is never closed stands for itself. "?"
// takes one character rather than one byte: the three UTF-8 bytes of 日 count once, and so does a
// lone 0xff, which is not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilePatternMatching,
    testing::Values(PatternCase{"*.html", "index.html", true}, PatternCase{"*.html", ".html", true},
                    PatternCase{"*.html", "index.HTML", false}, PatternCase{"*.html", "index.htm", false},
                    PatternCase{"*.html", "index.html.bak", false}, PatternCase{"*.htm", "index.html", false},
                    PatternCase{"*.htm*", "a.htm", true}, PatternCase{"*.htm*", "a.html", true},
                    PatternCase{"*.*", "noext", false}, PatternCase{"*.*", "a.b", true},
                    PatternCase{"*.", "name.", true}, PatternCase{"*.", "name.txt", false},
                    PatternCase{"page?.txt", "page1.txt", true}, PatternCase{"page?.txt", "page.txt", false},
                    PatternCase{"v#.dat", "v7.dat", true}, PatternCase{"v#.dat", "vx.dat", false},
                    PatternCase{"[abc]*.txt", "b1.txt", true}, PatternCase{"[abc]*.txt", "d1.txt", false},
                    PatternCase{"[!abc]*.txt", "d1.txt", true}, PatternCase{"[!abc]*.txt", "a1.txt", false},
                    PatternCase{"[a-c]x", "bx", true}, PatternCase{"[a-c]x", "dx", false},
                    PatternCase{"*.[", "a.[", true}, PatternCase{"*.[", "a.b", false},
                    PatternCase{"*.ｈｔｍｌ", "日本.ｈｔｍｌ", true}, PatternCase{"?.txt", "日.txt", true},
                    PatternCase{"a*b*c", "aXbYbZc", true}, PatternCase{"a*b*c", "aXbYbZ", false},
                    PatternCase{"*.txt", "bad\xff.txt", true}, PatternCase{"?.txt", "\xff.txt", true}));

} // namespace
