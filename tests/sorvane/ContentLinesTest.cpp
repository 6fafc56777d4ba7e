/*
 * Checks how splitContent cuts a text into lines, one small text per case. CR LF and a run of LF
 * LF each count as one break, whereas CR CR and LF CR count as two and leave an empty line between
 * them. Empty text still gives one empty line, and a break at the end gives a last empty one.
 */
#include "sorvane/ContentLines.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    std::string name;
    std::string text;
    std::vector<std::string> lines;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class ContentSplitting : public testing::TestWithParam<SplitCase> {};

TEST_P(ContentSplitting, cutsAtEachBreak) {
    EXPECT_EQ(sorvane::splitContent(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContentSplitting,
                         testing::Values(SplitCase{"crLf", "a\r\nb", {"a", "b"}}, SplitCase{"cr", "a\rb", {"a", "b"}},
                                         SplitCase{"lf", "a\nb", {"a", "b"}},
                                         SplitCase{"lfLfIsOneBreak", "a\n\nb", {"a", "b"}},
                                         SplitCase{"crCrIsTwoBreaks", "a\r\rb", {"a", "", "b"}},
                                         SplitCase{"empty", "", {""}}, SplitCase{"finalBreak", "a\r", {"a", ""}},
                                         SplitCase{"lfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}}),
                         [](const auto& info) { return info.param.name; });

} // namespace
