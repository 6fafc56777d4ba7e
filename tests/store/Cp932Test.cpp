/*
 * Checks conversion between CP932 bytes and UTF-8 text in both directions. Decoding is total, with
 * bad bytes turning into U+FFFD, while encoding stops and reports the character it cannot hold.
 */
#include "store/Cp932.h"

#include <gtest/gtest.h>

namespace {

const store::Cp932& codec() {
    return store::Cp932::table();
}

TEST(Cp932, decodesJapaneseAndAsciiAsThemselves) {
    EXPECT_EQ(codec().decode("\x93\xfa\x96\x7b\x8c\xea abc\\~"), "日本語 abc\\~");
    EXPECT_EQ(codec().decode("\xb1\xb2"), "ｱｲ");
}

TEST(Cp932, encodesJapaneseToItsCanonicalBytes) {
    // ≒ and 纊 each have more than one code, so this pins the one encode picks: 81 E0 and FA 5C.
    // The backslash stays a single 5C.
    auto encoded = codec().encode("日本語\\ｱ≒纊");
    ASSERT_FALSE(encoded.unencodable);
    EXPECT_EQ(encoded.bytes, "\x93\xfa\x96\x7b\x8c\xea\\\xb1\x81\xe0\xfa\x5c");
}

TEST(Cp932, duplicateCodesDecodeToOneCharacter) {
    // NEC row 13 and the JIS row 2 both hold ≒; the IBM and NEC-selected IBM extensions both hold 纊.
    EXPECT_EQ(codec().decode("\x87\x90"), codec().decode("\x81\xe0"));
    EXPECT_EQ(codec().decode("\xed\x40"), codec().decode("\xfa\x5c"));
}

TEST(Cp932, invalidBytesDecodeToReplacementCharacters) {
    // The literals are split because a hex escape swallows following hex digits, so "\x80b" would
    // be one escape.
    EXPECT_EQ(codec().decode("a\x80"
                             "b\xff"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(codec().decode("\x82"), "\xEF\xBF\xBD"); // a lead byte at the very end
}

TEST(Cp932, refusesWhatItCannotHoldInsteadOfSubstituting) {
    struct Case {
        std::string text;
        char32_t refused;
    };
    // The last text is not valid UTF-8; its stray byte is reported as 0xDC00 + 0xFF = 0xDCFF.
    for (const Case& c : {Case{"price ¥100", U'¥'}, Case{"ok 😀", U'😀'}, Case{"한", U'한'}, Case{"\xff", 0xDCFF}}) {
        auto encoded = codec().encode(c.text);
        ASSERT_TRUE(encoded.unencodable) << c.text;
        EXPECT_EQ(*encoded.unencodable, c.refused) << c.text;
    }
}

TEST(Cp932, everyCharacterHasEncodingsOfOneLengthOnly) {
    EXPECT_TRUE(codec().widthIsUniform());
}

} // namespace
