/*
 * Replays the runs that text::diffLines returns and requires that they turn the old lines into the
 * new ones; for a table of small cases the runs must also match the expected ones exactly. Lines
 * are written as words separated by spaces, which linesOf cuts into views, so the strings behind
 * them must outlive the views. The last test generates its lines and checks the replayed result
 * without fixing the runs.
 */
#include "text/LineDiff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using text::DiffRun;

namespace {

std::vector<std::string_view> linesOf(const std::string& text) {
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto space = rest.find(' ');
        lines.push_back(rest.substr(0, space));
        // With no space left, `npos + 1` would wrap to 0 and remove nothing, so the loop would
        // never end; the last word therefore removes the whole rest.
        rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
    }
    return lines;
}

/// `before` turned into what the runs say, failing where a kept line is not the same on both sides.
std::vector<std::string_view> applied(const std::vector<std::string_view>& before,
                                      const std::vector<std::string_view>& after, const std::vector<DiffRun>& runs) {
    std::vector<std::string_view> result;
    std::size_t b = 0;
    std::size_t a = 0;
    for (const DiffRun& run : runs) {
        EXPECT_GT(run.count, 0U);
        for (std::size_t i = 0; i < run.count; ++i) {
            switch (run.kind) {
            case DiffRun::Kind::Same:
                // `at` throws when the runs claim more lines than a side has, so bad counts end
                // the test instead of reading past the vectors.
                EXPECT_EQ(before.at(b), after.at(a));
                result.push_back(before.at(b++));
                ++a;
                break;
            case DiffRun::Kind::Removed:
                ++b;
                break;
            case DiffRun::Kind::Added:
                result.push_back(after.at(a++));
                break;
            }
        }
    }
    // Old lines that no run mentions leave no trace in the result, so they are caught here.
    // Missing new lines show when the caller compares the result with `after`.
    EXPECT_EQ(b, before.size());
    return result;
}

struct DiffCase {
    std::string name;
    std::string before;
    std::string after;
    std::vector<DiffRun> runs;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by it.
void PrintTo(const DiffCase& c, std::ostream* os) {
    *os << c.name;
}

class LineDiff : public testing::TestWithParam<DiffCase> {};

TEST_P(LineDiff, turnsTheOldLinesIntoTheNewWithTheChangeExpected) {
    const std::string before = GetParam().before;
    const std::string after = GetParam().after;
    const auto runs = text::diffLines(linesOf(before), linesOf(after));
    EXPECT_EQ(applied(linesOf(before), linesOf(after), runs), linesOf(after));
    EXPECT_EQ(runs, GetParam().runs);
}

constexpr auto kSame = DiffRun::Kind::Same;
constexpr auto kRemoved = DiffRun::Kind::Removed;
constexpr auto kAdded = DiffRun::Kind::Added;

// A replaced block is expected as its removed run followed by its added run. In oneBlockReplaced
// the runs cover 2 + 2 + 2 old lines and 2 + 1 + 2 new ones, which are the six and five words of
// the two texts.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineDiff,
    testing::Values(
        DiffCase{"equal", "a b c", "a b c", {{kSame, 3}}}, DiffCase{"bothEmpty", "", "", {}},
        DiffCase{"allNew", "", "a b", {{kAdded, 2}}}, DiffCase{"allGone", "a b", "", {{kRemoved, 2}}},
        DiffCase{"oneBlockReplaced", "h S x y E f", "h S n E f", {{kSame, 2}, {kRemoved, 2}, {kAdded, 1}, {kSame, 2}}},
        DiffCase{"twoBlocksAroundUniqueLines",
                 "S x E mid S y E",
                 "S n E mid S n E",
                 {{kSame, 1}, {kRemoved, 1}, {kAdded, 1}, {kSame, 3}, {kRemoved, 1}, {kAdded, 1}, {kSame, 1}}},
        DiffCase{"repeatedLinesWithoutAnAnchorAreReplacedWhole", "p q p q", "q p q p", {{kRemoved, 4}, {kAdded, 4}}},
        DiffCase{"movedLineKeepsTheLongestOrder", "a b c d", "b c d a", {{kRemoved, 1}, {kSame, 3}, {kAdded, 1}}}),
    [](const auto& info) { return info.param.name; });

TEST(LineDiffDepth, aPageOfManyNestedGapsStillTurnsIntoTheNewOne) {
    // Each unique line anchors a gap inside which only the next one is unique, and so on.
    std::vector<std::string> beforeLines;
    std::vector<std::string> afterLines;
    for (int i = 0; i < 200; ++i) {
        beforeLines.push_back("u" + std::to_string(i));
        beforeLines.push_back("r");
        afterLines.push_back("r");
        afterLines.push_back("u" + std::to_string(i));
    }
    // The views are taken only once both vectors are full, as a growing vector moves its strings,
    // and a short string may hold its characters inside itself.
    std::vector<std::string_view> before(beforeLines.begin(), beforeLines.end());
    std::vector<std::string_view> after(afterLines.begin(), afterLines.end());
    EXPECT_EQ(applied(before, after, text::diffLines(before, after)), after);
}

} // namespace
