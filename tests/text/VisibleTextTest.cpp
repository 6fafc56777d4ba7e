/*
 * Checks the UTF-8 text shown for code page 932 bytes, once as a string from visibleText and once
 * through a stream from writeVisibleText. The table cases hold both functions to the same expected
 * text. A separate test gives the stream function one very long line, to show that characters stay
 * whole across pieces.
 */
#include "text/VisibleText.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct VisibleCase {
    std::string name;
    std::string bytes;
    std::string shown;
};

void PrintTo(const VisibleCase& c, std::ostream* os) {
    *os << c.name;
}

class VisibleText : public testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleText, showsEveryByteWithoutMovingTheCursor) {
    EXPECT_EQ(text::visibleText(GetParam().bytes), GetParam().shown);
    std::ostringstream written;
    text::writeVisibleText(written, GetParam().bytes);
    EXPECT_EQ(written.str(), GetParam().shown);
}

// The control case passes its length, 6, because its last byte is zero and would otherwise end the
// string early. A tab stays as it is, while the other control characters are escaped or shown as
// signs.
INSTANTIATE_TEST_SUITE_P(Cases, VisibleText,
                         testing::Values(VisibleCase{"japaneseIsDecoded", "\x93\xfa\x96\x7b <b>\t", "日本 <b>\t"},
                                         VisibleCase{"undefinedBytesAreEscaped",
                                                     "a\xff"
                                                     "b\xfd",
                                                     "a\\xFFb\\xFD"},
                                         VisibleCase{"aLeadByteWithoutItsPairIsEscaped", "x\x82", "x\\x82"},
                                         VisibleCase{"controlsAreEscaped", std::string("\x1b[2J\x7f\x00", 6),
                                                     "\\x1B[2J\\x7F\\x00"},
                                         VisibleCase{"crAndLfShowAsSigns", "a\nb\rc", "a␊b␍c"},
                                         VisibleCase{"backslashStaysForTheYenSign", "\\1,000", "\\1,000"}),
                         [](const auto& info) { return info.param.name; });

TEST(VisibleTextInPieces, aLineLongerThanAPieceIsWrittenWithItsCharactersWhole) {
    // An odd start puts every double-byte character across the even places a piece would end at.
    std::string line = "a";
    std::string expected = "a";
    // A group is 249 double bytes and a space, 499 bytes, so the line has 1 + 300 * 499 = 149701
    // bytes. The odd group length makes characters start at odd offsets in one group and at even
    // ones in the next.
    for (int group = 0; group < 300; ++group) {
        for (int i = 0; i < 249; ++i) {
            line += "\x93\xfa";
            expected += "日";
        }
        line += " ";
        expected += " ";
    }
    std::ostringstream written;
    text::writeVisibleText(written, line);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
    EXPECT_TRUE(written.str() == expected);
}

} // namespace
