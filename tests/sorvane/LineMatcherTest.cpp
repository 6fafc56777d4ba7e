#include "sorvane/LineMatcher.h"

#include <gtest/gtest.h>

namespace {

TEST(LineMatcher, comparesWholeLinesAsText) {
    sorvane::LineMatcher ascii("<!-- start -->");
    EXPECT_TRUE(ascii.matches("<!-- start -->"));
    EXPECT_FALSE(ascii.matches("<!-- start --> "));
    EXPECT_FALSE(ascii.matches("<!-- START -->"));
    EXPECT_FALSE(ascii.matches(""));

    sorvane::LineMatcher japanese("＜開始＞");
    EXPECT_TRUE(japanese.matches("\x81\x83\x8a\x4a\x8e\x6e\x81\x84"));
    EXPECT_FALSE(japanese.matches("\x81\x83\x8a\x4a\x8e\x6e\x81\x83"));
}

TEST(LineMatcher, aDuplicateCodeOfTheSameCharacterMatches) {
    sorvane::LineMatcher code("≒纊");
    EXPECT_TRUE(code.matches("\x81\xe0\xfa\x5c"));
    EXPECT_TRUE(code.matches("\x87\x90\xed\x40"));
}

TEST(LineMatcher, aCodeThatCodePage932CannotHoldMatchesNoFileLine) {
    sorvane::LineMatcher code("¥");
    EXPECT_FALSE(code.matches("\\"));
    EXPECT_FALSE(code.matches("\x80"));
}

} // namespace
