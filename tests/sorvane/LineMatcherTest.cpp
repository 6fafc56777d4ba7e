/*
 * These tests build a matcher from a block code in UTF-8 and hand it lines as raw code page 932
 * bytes, checking which lines count as equal. The cases cover plain text, characters that have two
 * byte codes, look-alike characters typed on another system, and codes the page cannot hold. The
 * last two tests hold longestMatchingLine() to its rule: a line that matches is no longer than
 * that length.
 */
#include "sorvane/LineMatcher.h"

#include "text/Cp932.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(LineMatcher, comparesWholeLinesAsText) {
    sorvane::LineMatcher ascii("<!-- start -->");
    EXPECT_TRUE(ascii.matches("<!-- start -->"));
    EXPECT_FALSE(ascii.matches("<!-- start --> "));
    EXPECT_FALSE(ascii.matches("<!-- START -->"));
    EXPECT_FALSE(ascii.matches(""));

    sorvane::LineMatcher japanese("＜開始＞");
    EXPECT_TRUE(japanese.matches("\x81\x83\x8a\x4a\x8e\x6e\x81\x84"));
    // The last pair is 81 83 (＜) where the code has 81 84 (＞), so one differing trail byte is
    // enough to refuse a line of the right length.
    EXPECT_FALSE(japanese.matches("\x81\x83\x8a\x4a\x8e\x6e\x81\x83"));
}

TEST(LineMatcher, aDuplicateCodeOfTheSameCharacterMatches) {
    sorvane::LineMatcher code("≒纊");
    // Both characters have two codes: ≒ is 81 E0 or 87 90, and 纊 is FA 5C or ED 40.
    EXPECT_TRUE(code.matches("\x81\xe0\xfa\x5c"));
    EXPECT_TRUE(code.matches("\x87\x90\xed\x40"));
}

TEST(LineMatcher, aCodeTypedOnLinuxMatchesTheSameJisCharacter) {
    // The literal is split because a hex escape takes in all hex digits after it: \x60 followed by
    // 12 would be read as one number.
    const std::string line = "10\x8e\x9e\x81\x60"
                             "12\x8e\x9e"; // 10時～12時
    for (const char* code : {"10時〜12時", "10時～12時"}) {
        sorvane::LineMatcher matcher(code);
        EXPECT_TRUE(matcher.matches(line)) << code;
        EXPECT_FALSE(matcher.matches("10\x8e\x9e~12\x8e\x9e")) << code;
        EXPECT_FALSE(matcher.matches("10\x8e\x9e\x81\x60"
                                     "13\x8e\x9e"))
            << code;
    }
    EXPECT_FALSE(sorvane::LineMatcher("−1").matches("-1"));
    // With a character that has no bytes, the line is compared as decoded text.
    sorvane::LineMatcher withUndefined("〜\xEF\xBF\xBD");
    EXPECT_TRUE(withUndefined.matches("\x81\x60\x85\x40"));
    EXPECT_FALSE(withUndefined.matches("~\x85\x40"));
}

TEST(LineMatcher, aCodeThatCodePage932CannotHoldMatchesNoFileLine) {
    sorvane::LineMatcher code("¥");
    EXPECT_FALSE(code.matches("\\"));
    EXPECT_FALSE(code.matches("\x80"));
}

TEST(LineMatcher, aLineAtTheLongestMatchingLengthStillMatches) {
    struct Case {
        std::string code;
        std::string line; ///< a matching line of two-byte characters only
    };
    for (const Case& c : {Case{"", ""}, Case{"＜開始＞", "\x81\x83\x8a\x4a\x8e\x6e\x81\x84"},
                          Case{"\xEF\xBF\xBD\xEF\xBF\xBD", "\x85\x40\x85\x40"}, // pairs code page 932 leaves empty
                          Case{"≒纊", "\x87\x90\xed\x40"},
                          Case{"〜‖−¢£¬—", "\x81\x60\x81\x61\x81\x7c\x81\x91\x81\x92\x81\xca\x81\x5c"}}) {
        sorvane::LineMatcher matcher(c.code);
        EXPECT_EQ(matcher.longestMatchingLine(), c.line.size()) << c.code;
        EXPECT_TRUE(matcher.matches(c.line)) << c.code;
    }
    // The 14 characters are allowed two bytes each, which gives 28 although the ASCII line itself
    // has 14 bytes.
    EXPECT_EQ(sorvane::LineMatcher("<!-- start -->").longestMatchingLine(), 28u);
}

// No line is longer than the longest matching line of the text it decodes to: every byte and
// every pair of bytes, and many longer lines heavy in lead and trail bytes.
TEST(LineMatcher, noMatchingLineIsLongerThanTheLongestMatchingLength) {
    auto check = [](const std::string& line) {
        sorvane::LineMatcher matcher(text::Cp932::table().decode(line));
        EXPECT_TRUE(matcher.matches(line));
        EXPECT_LE(line.size(), matcher.longestMatchingLine()) << testing::PrintToString(line);
    };
    for (int first = 0; first < 256; ++first) {
        check(std::string(1, static_cast<char>(first)));
        for (int second = 0; second < 256; ++second)
            check({static_cast<char>(first), static_cast<char>(second)});
    }
    // The fixed seed repeats the same lines on each run, so a failure can be reproduced.
    std::mt19937 random(932);
    std::uniform_int_distribution<int> length(3, 40);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> leadOrTrail(0x40, 0xFC);
    for (int i = 0; i < 20000; ++i) {
        std::string line(static_cast<std::size_t>(length(random)), '\0');
        for (char& byte : line)
            byte = static_cast<char>(i % 2 == 0 ? anyByte(random) : leadOrTrail(random));
        check(line);
    }
}

} // namespace
