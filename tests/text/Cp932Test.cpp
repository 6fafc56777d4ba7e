/*
 * Checks the code page 932 codec in both directions, from known byte strings up to a sweep over
 * all 16-bit characters. Decoding never fails and puts U+FFFD for bytes it can't read, while
 * encoding refuses the text and reports the first character it can't hold. Several characters may
 * share one code, so what is read back can differ from what was written, and inDecodedForms gives
 * that form without going through bytes.
 */
#include "text/Cp932.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const text::Cp932& codec() {
    return text::Cp932::table();
}

TEST(Cp932, decodesJapaneseAndAsciiAsThemselves) {
    EXPECT_EQ(codec().decode("\x93\xfa\x96\x7b\x8c\xea abc\\~"), "日本語 abc\\~");
    EXPECT_EQ(codec().decode("\xb1\xb2"), "ｱｲ");
}

// Where a character has two codes, one is always written: ≒ becomes 81 E0 and not 87 90, 纊 becomes
// FA 5C and not ED 40.
TEST(Cp932, encodesJapaneseToItsCanonicalBytes) {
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
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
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
    // The yen sign and the overline are refused rather than turned into the backslash and tilde. A
    // byte that is not UTF-8 is reported as 0xDC00 plus its value, so FF gives 0xDCFF.
    for (const Case& c :
         {Case{"price ¥100", U'¥'}, Case{"‾", U'‾'}, Case{"ok 😀", U'😀'}, Case{"한", U'한'}, Case{"\xff", 0xDCFF}}) {
        auto encoded = codec().encode(c.text);
        ASSERT_TRUE(encoded.unencodable) << c.text;
        EXPECT_EQ(*encoded.unencodable, c.refused) << c.text;
    }
}

TEST(Cp932, writesTheLinuxFormOfAJisCharacterAsThatCharactersBytes) {
    struct Case {
        std::string linuxForm;
        std::string windowsForm; ///< what the bytes decode to
        std::string bytes;
    };
    // Two characters share each code: U+301C and U+FF5E are both written 81 60, which reads back
    // as U+FF5E.
    for (const Case& c : {Case{"〜", "～", "\x81\x60"}, Case{"‖", "∥", "\x81\x61"}, Case{"−", "－", "\x81\x7c"},
                          Case{"¢", "￠", "\x81\x91"}, Case{"£", "￡", "\x81\x92"}, Case{"¬", "￢", "\x81\xca"},
                          Case{"—", "―", "\x81\x5c"}}) {
        auto encoded = codec().encode(c.linuxForm);
        ASSERT_FALSE(encoded.unencodable) << c.linuxForm;
        EXPECT_EQ(encoded.bytes, c.bytes) << c.linuxForm;
        EXPECT_EQ(codec().encode(c.windowsForm).bytes, c.bytes) << c.windowsForm;
        EXPECT_EQ(codec().decode(c.bytes), c.windowsForm) << c.linuxForm;
        EXPECT_EQ(codec().inDecodedForms(c.linuxForm), c.windowsForm) << c.linuxForm;
    }
    auto title = codec().encode("10時〜12時");
    ASSERT_FALSE(title.unencodable);
    EXPECT_EQ(title.bytes, "10\x8e\x9e\x81\x60"
                           "12\x8e\x9e");
}

// Every character that encodes reads back as itself, but for the Linux forms: no look-alike
// and no other character has come in with them.
TEST(Cp932, onlyTheLinuxFormsEncodeToAnotherCharacter) {
    std::vector<char32_t> changed;
    for (char32_t ch = 1; ch <= 0xFFFF; ++ch) {
        // Surrogates are not characters and have no UTF-8 form.
        if (ch >= 0xD800 && ch <= 0xDFFF)
            continue;
        std::string text;
        text::appendUtf8(text, ch);
        auto encoded = codec().encode(text);
        if (!encoded.unencodable && codec().decode(encoded.bytes) != text)
            changed.push_back(ch);
    }
    // Exactly the seven Linux forms of the test above, in code point order.
    EXPECT_EQ(changed, (std::vector<char32_t>{0xA2, 0xA3, 0xAC, 0x2014, 0x2016, 0x2212, 0x301C}));
}

TEST(Cp932, givesTextInTheFormsThatDecodingGives) {
    struct Case {
        std::string text;
        std::string decodedForms;
    };
    // Nothing is refused here: characters the code page lacks, stray bytes and a cut-off character
    // pass through unchanged.
    for (const Case& c : {Case{"10時〜12時 −5", "10時～12時 －5"}, Case{"¥ ‾ 😀 \xEF\xBF\xBD", "¥ ‾ 😀 \xEF\xBF\xBD"},
                          Case{"a\xff〜\xe3\x80", "a\xff～\xe3\x80"}, Case{"≒纊 ～", "≒纊 ～"}, Case{"", ""}})
        EXPECT_EQ(codec().inDecodedForms(c.text), c.decodedForms) << testing::PrintToString(c.text);
}

// Holds for duplicates too, whose codes are both two bytes long, so equal text always takes
// equally many bytes.
TEST(Cp932, everyCharacterHasEncodingsOfOneLengthOnly) {
    EXPECT_TRUE(codec().widthIsUniform());
}

} // namespace
