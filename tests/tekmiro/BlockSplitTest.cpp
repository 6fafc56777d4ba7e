/*
 * Pins down how a block's text is cut into lines and how those lines reach a file. The
 * parameterized cases feed `splitBlock` mixtures of CR and LF; the two plain tests write lines to
 * a temporary folder and look at the bytes or the failure.
 */
#include "support/TempFolder.h"

#include "tekmiro/BlockSplit.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct SplitCase {
    std::string name;
    std::string text;
    std::vector<std::string> lines;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(BlockSplit, cutsTheTextIntoItsLines) {
    EXPECT_EQ(tekmiro::splitBlock(GetParam().text), GetParam().lines);
}

// A CR ends a line and takes the next character with it, unless that is another CR. In "a\r\r\nb"
// the first CR stands alone and the second takes the LF, which gives "a", "" and "b".
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockSplit,
    testing::Values(SplitCase{"emptyTextIsOneEmptyLine", "", {""}},
                    SplitCase{"oneLine", "<!-- fixed contents start -->", {"<!-- fixed contents start -->"}},
                    SplitCase{"crLfBetweenLines", "a\r\nb\r\nc", {"a", "b", "c"}},
                    SplitCase{"crLfAtTheEndGivesAnEmptyLastLine", "a\r\n", {"a", ""}},
                    SplitCase{"crAloneAtTheEndGivesAnEmptyLastLine", "a\r", {"a", ""}},
                    SplitCase{"crAloneIsTheWholeText", "\r", {"", ""}},
                    SplitCase{"aCrAfterACrIsABreakOfItsOwn", "a\r\rxb", {"a", "", "b"}},
                    SplitCase{"crBeforeCrLf", "a\r\r\nb", {"a", "", "b"}},
                    SplitCase{"threeCrsAtTheEnd", "a\r\r\r", {"a", "", "", ""}},
                    SplitCase{"loneLfStaysInTheLine", "a\nb\r\nc\n", {"a\nb", "c\n"}},
                    SplitCase{"theCharacterAfterACrIsSkipped", "a\rxb", {"a", "b"}},
                    SplitCase{"aSkippedCharacterIsSkippedWhole", "a\rあい", {"a", "い"}},
                    SplitCase{"japaneseLines", "見出し\r\n本文", {"見出し", "本文"}}),
    [](const auto& info) { return info.param.name; });

TEST(BlockFile, holdsEveryLineWithCrLfAndIsEmptiedFirst) {
    TempFolder folder;
    std::string path = folder.write("dam1.dat", "old content that is longer\r\n");
    // The old content is 28 bytes and the new 10, so leftovers would show if the file were not
    // emptied.
    EXPECT_FALSE(tekmiro::writeBlockFile(path, {"\x82\xa0", "", "b\n"}));
    EXPECT_EQ(readBytes(path), "\x82\xa0\r\n\r\nb\n\r\n");
}

TEST(BlockFile, aFileThatCannotBeCreatedIsNamed) {
    TempFolder folder;
    std::string path = folder.folder("dam1.dat");
    // Without its final "/" the path names a folder as if it were a file, hence EISDIR.
    path.pop_back();
    auto failure = tekmiro::writeBlockFile(path, {"x"});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->path, path);
    EXPECT_EQ(failure->error, EISDIR);
}

} // namespace
