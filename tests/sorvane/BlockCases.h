/*
 * Pairs a page's bytes and a block's content with the exact bytes expected after a run, for use as
 * GoogleTest parameters. Together the rows fix the line-end rule: once a block is replaced, a page
 * that holds a CR gets CR LF at its CR ends and after its last line, and a page with only LFs
 * keeps LF. A page without a start line comes back byte for byte.
 */
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

/// A page before and after a run with the start code "S": the cases that every way of running
/// the blocks over a page must agree on.
struct BlockCase {
    std::string name;
    std::string before;
    // UTF-8, as the Japanese row shows, while `before` and `after` are the page's raw bytes.
    std::string content;
    std::string after;
    std::string endCode = "E"; ///< the start code is "S"
};

inline void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

// In sameCodes the end code is S too: the first S opens a block, the second closes it and the
// third opens the next, so 1 and 3 are replaced and 2 stays.
inline auto blockCases() {
    return testing::Values(
        BlockCase{"twoBlocks", "a\r\nS\r\nold\r\nE\r\nmid\r\nS\r\nx\r\nE\r\nz", "n1\r\nn2",
                  "a\r\nS\r\nn1\r\nn2\r\nE\r\nmid\r\nS\r\nn1\r\nn2\r\nE\r\nz\r\n"},
        BlockCase{"sameCodes", "S\r\n1\r\nS\r\n2\r\nS\r\n3\r\nS\r\n", "c", "S\r\nc\r\nS\r\n2\r\nS\r\nc\r\nS\r\n", "S"},
        BlockCase{"endBeforeStartIsOrdinary", "E\r\nS\r\nx\r\nE", "c", "E\r\nS\r\nc\r\nE\r\n"},
        BlockCase{"startInsideBlockIsDropped", "S\r\nS\r\nx\r\nE\r\n", "c", "S\r\nc\r\nE\r\n"},
        BlockCase{"emptyContentIsOneEmptyLine", "S\r\nx\r\nE", "", "S\r\n\r\nE\r\n"},
        BlockCase{"contentEndingInABreak", "S\r\nx\r\nE", "c\r\n", "S\r\nc\r\n\r\nE\r\n"},
        BlockCase{"crLineEndsAndALoneLf", "a\rS\rx\rE\rb\nc", "c", "a\r\nS\r\nc\r\nE\r\nb\nc\r\n"},
        BlockCase{"bytesOutsideTheBlockAreKept", "\xff\x80\x87\x90\r\nS\r\nx\r\nE\r\n\x82", "c",
                  "\xff\x80\x87\x90\r\nS\r\nc\r\nE\r\n\x82\r\n"},
        BlockCase{"japaneseContentIsWrittenInCodePage932", "S\r\nE\r\n", "新しい行",
                  "S\r\n\x90\x56\x82\xb5\x82\xa2\x8d\x73\r\nE\r\n"},
        BlockCase{"noMarkerLeavesEveryByte", "S \nx\rE", "c", "S \nx\rE"},
        BlockCase{"markerInOtherCaseIsOrdinary", "s\r\nx\r\ne\n", "c", "s\r\nx\r\ne\n"},
        BlockCase{"lfFileKeepsLf", "a\nS\nold\nE\nz\n", "n1\r\nn2", "a\nS\nn1\nn2\nE\nz\n"},
        BlockCase{"lfFileEndingInTheBlockWithoutFinalLf", "a\nS\nold\nE", "c", "a\nS\nc\nE\n"},
        BlockCase{"aLoneCrKeepsTheCrRuleForTheWholeFile", "S\rold\nE\nmore\rE\r\nz\n", "c", "S\r\nc\r\nE\r\nz\n\r\n"});
}
