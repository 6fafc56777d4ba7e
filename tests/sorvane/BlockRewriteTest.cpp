#include "support/TempFolder.h"

#include "sorvane/BlockRewrite.h"

#include <gtest/gtest.h>

using sorvane::BlockRewriteResult;
using testing_support::readBytes;
using testing_support::TempFolder;

namespace {

constexpr std::size_t kReadChunk = 64 * 1024; // what the reader takes from a file at a time

struct Rewritten {
    bool hasStartLine = false;
    BlockRewriteResult result = BlockRewriteResult::ReadFailed;
    std::string bytes;
};

/// Rewrites `page` as a run does: looks for a start line, rewinds, rewrites with the same reader.
Rewritten rewriteAsARun(const std::string& page, const sorvane::Blocks& blocks) {
    TempFolder folder;
    auto opened = files::LineReader::open(folder.write("page.html", page));
    auto& reader = std::get<files::LineReader>(opened);
    Rewritten rewritten;
    rewritten.hasStartLine = sorvane::hasStartLine(reader, blocks);
    EXPECT_TRUE(reader.rewind());
    auto created = files::LineWriter::create(folder.at("new.html"));
    auto& writer = std::get<files::LineWriter>(created);
    rewritten.result = sorvane::rewriteBlocks(reader, blocks, writer);
    EXPECT_FALSE(writer.close());
    rewritten.bytes = readBytes(folder.at("new.html"));
    return rewritten;
}

struct LongLineCase {
    std::string name;
    std::string page;
    BlockRewriteResult result;
    std::string rewritten; ///< what is written, when the page is to be replaced or needs no change
};

void PrintTo(const LongLineCase& c, std::ostream* os) {
    *os << c.name;
}

class LongLines : public testing::TestWithParam<LongLineCase> {};

TEST_P(LongLines, goThroughByteForByteOutsideBlocksAndAreDroppedInside) {
    sorvane::Blocks blocks{sorvane::LineMatcher("<!-- start -->"), sorvane::LineMatcher("<!-- end -->"), {"new"}};
    Rewritten rewritten = rewriteAsARun(GetParam().page, blocks);
    EXPECT_EQ(rewritten.hasStartLine, GetParam().result != BlockRewriteResult::NoBlock);
    EXPECT_EQ(rewritten.result, GetParam().result);
    if (GetParam().result != BlockRewriteResult::Unterminated) {
        EXPECT_TRUE(rewritten.bytes == GetParam().rewritten) << "the rewritten page differs";
    }
}

const std::string kLong(300 * 1024, 'x');
// A line whose CR is the last byte of the reader's first chunk, and one whose CR follows it.
const std::string kToChunkEnd(kReadChunk - 1, 'y');
const std::string kFullChunk(kReadChunk, 'z');
// Inside a block, after the start line's 16 bytes, a line whose CR is the first chunk's last byte.
const std::string kToChunkEndInBlock(kReadChunk - 17, 'w');

INSTANTIATE_TEST_SUITE_P(
    Cases, LongLines,
    testing::Values(
        LongLineCase{"beforeABlock", kLong + "\r\n<!-- start -->\r\nold\r\n<!-- end -->\r\n",
                     BlockRewriteResult::Replaced, kLong + "\r\n<!-- start -->\r\nnew\r\n<!-- end -->\r\n"},
        LongLineCase{"insideABlock", "<!-- start -->\r\n" + kLong + "\r\n" + kLong + "\r<!-- end -->\r\nafter",
                     BlockRewriteResult::Replaced, "<!-- start -->\r\nnew\r\n<!-- end -->\r\nafter\r\n"},
        LongLineCase{"crLfAcrossTheChunkEnd", kToChunkEnd + "\r\n<!-- start -->\r\n<!-- end -->",
                     BlockRewriteResult::Replaced, kToChunkEnd + "\r\n<!-- start -->\r\nnew\r\n<!-- end -->\r\n"},
        LongLineCase{"crLfAfterAFullChunk", kFullChunk + "\r\n<!-- start -->\r\n<!-- end -->\r\n",
                     BlockRewriteResult::Replaced, kFullChunk + "\r\n<!-- start -->\r\nnew\r\n<!-- end -->\r\n"},
        LongLineCase{"crLfAcrossTheChunkEndInABlock",
                     "<!-- start -->\r\n" + kToChunkEndInBlock + "\r\n<!-- end -->\r\n", BlockRewriteResult::Replaced,
                     "<!-- start -->\r\nnew\r\n<!-- end -->\r\n"},
        LongLineCase{"loneLfsAndCrs", kLong + "\n" + kLong + "\r<!-- start -->\r<!-- end -->\r" + kLong,
                     BlockRewriteResult::Replaced,
                     kLong + "\n" + kLong + "\r\n<!-- start -->\r\nnew\r\n<!-- end -->\r\n" + kLong + "\r\n"},
        LongLineCase{"startingWithACode", "<!-- start -->" + kLong + "\r\n<!-- end -->\r\n",
                     BlockRewriteResult::NoBlock, "<!-- start -->" + kLong + "\r\n<!-- end -->\r\n"},
        LongLineCase{"endingWithACodeInABlock", "<!-- start -->\r\n" + kLong + "<!-- end -->\r\n",
                     BlockRewriteResult::Unterminated, ""},
        LongLineCase{"lfFile", kLong + "\n<!-- start -->\n" + kLong + "\n<!-- end -->\n" + kLong,
                     BlockRewriteResult::Replaced, kLong + "\n<!-- start -->\nnew\n<!-- end -->\n" + kLong + "\n"},
        LongLineCase{"lfAcrossTheChunkEnd", kToChunkEnd + "\n<!-- start -->\n<!-- end -->\n",
                     BlockRewriteResult::Replaced, kToChunkEnd + "\n<!-- start -->\nnew\n<!-- end -->\n"},
        // The CR far into the file makes it a CR file, in which the LFs before it are ordinary.
        LongLineCase{"onlyCrAfterTheFirstChunk", kLong + "\n<!-- start -->\nold\n<!-- end -->\r\n",
                     BlockRewriteResult::NoBlock, kLong + "\n<!-- start -->\nold\n<!-- end -->\r\n"}),
    [](const auto& info) { return info.param.name; });

TEST(BlockRewrite, linesAroundTheLongestCodeLineGoThroughAndCodeLinesAtItMatch) {
    // Two-byte characters only, so that each code line is as long as a code line can be.
    const std::string start = "\x81\x83\x8a\x4a\x8e\x6e\x81\x84"; // ＜開始＞
    const std::string end = "\x85\x40\x85\x40";                   // two U+FFFD from pairs left empty
    sorvane::Blocks blocks{sorvane::LineMatcher("＜開始＞"), sorvane::LineMatcher("\xEF\xBF\xBD\xEF\xBF\xBD"), {"new"}};
    ASSERT_EQ(blocks.start.longestMatchingLine(), start.size());
    ASSERT_EQ(blocks.end.longestMatchingLine(), end.size());
    // Lines from one byte shorter than the start line to two bytes longer than what is read whole.
    const std::string pairs = end + end + end;
    std::string around;
    for (std::size_t length = start.size() - 1; length <= start.size() + 2; ++length)
        around += std::string(length, 'a') + "\r\n" + pairs.substr(0, length) + "\r\n";
    Rewritten rewritten = rewriteAsARun(around + start + "\r\nold\r\n" + end + "\r\n" + around, blocks);
    EXPECT_EQ(rewritten.result, BlockRewriteResult::Replaced);
    EXPECT_TRUE(rewritten.bytes == around + start + "\r\nnew\r\n" + end + "\r\n" + around);
}

} // namespace
