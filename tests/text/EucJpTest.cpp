#include "text/EucJp.h"

#include "text/Cp932.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const text::EucJp& codec() {
    return text::EucJp::table();
}

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(EucJp, readsAndWritesKnownCodes) {
    struct Case {
        std::string text;
        std::string bytes;
        std::string decoded; ///< what the bytes read back as
    };
    for (const Case& c : {
             Case{"a\\~", "a\\~", "a\\~"},
             Case{"あ", "\xA4\xA2", "あ"},
             Case{"亜", "\xB0\xA1", "亜"},
             Case{"①", "\xAD\xA1", "①"}, // NEC row 13
             Case{"ｱ", "\x8E\xB1", "ｱ"},
             Case{"～", "\xA1\xC1", "～"},
             Case{"〜", "\xA1\xC1", "～"}, // the Linux form of the same character
             Case{"−", "\xA1\xDD", "－"},
             Case{"≒", "\xA2\xE2", "≒"},   // also in row 13, but row 2 comes first
             Case{"纊", "\xF9\xA1", "纊"}, // row 89, the first of its codes
             Case{"10時〜12時",
                  "10\xBB\xFE\xA1\xC1"
                  "12\xBB\xFE",
                  "10時～12時"},
         }) {
        SCOPED_TRACE(c.text);
        auto encoded = codec().encode(c.text);
        ASSERT_FALSE(encoded.unencodable);
        EXPECT_EQ(encoded.bytes, c.bytes);
        EXPECT_EQ(codec().decode(c.bytes), c.decoded);
        EXPECT_EQ(codec().inDecodedForms(c.text), c.decoded);
        EXPECT_FALSE(codec().firstUndefined(c.bytes));
    }
    // The later codes of a character read as it too.
    EXPECT_EQ(codec().decode("\xAD\xF0"), "≒");
}

TEST(EucJp, readsJisX0212ButNeverWritesIt) {
    EXPECT_EQ(codec().decode("\x8F\xB0\xA1"), "丂");
    EXPECT_FALSE(codec().firstUndefined("\x8F\xB0\xA1"));
    auto encoded = codec().encode("丂");
    ASSERT_TRUE(encoded.unencodable);
    EXPECT_EQ(*encoded.unencodable, U'丂');
    EXPECT_EQ(codec().inDecodedForms("丂"), "丂");

    // JIS X 0212 holds a character that JIS X 0208 holds too, so equal text can come from codes
    // of different lengths.
    EXPECT_EQ(codec().decode("\x8F\xA2\xB7"), codec().decode("\xA1\xC1"));
    EXPECT_FALSE(codec().widthIsUniform());
}

TEST(EucJp, undefinedBytesReadAsReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::string decoded;
        std::size_t firstUndefined;
    };
    const std::string& r = kReplacement;
    for (const Case& c : {
             Case{"a\x80"
                  "b",
                  "a" + r + "b", 1},
             Case{"\xFF", r, 0},
             Case{"\xA0\xA4\xA2", r + "あ", 0},
             Case{"\xA4\xA2\xA4", "あ" + r, 2}, // a lead byte at the very end
             Case{"\xA4"
                  "A",
                  r + "A", 0},   // a lead byte without its second byte
             Case{"\x8E", r, 0}, // a katakana mark at the end
             Case{"\x8E\xE0"
                  "A",
                  r + r + "A", 0},              // not a katakana after the mark
             Case{"x\x8F\xB0", "x" + r + r, 1}, // JIS X 0212 cut off
             Case{"\xA9\xA1"
                  "z",
                  r + "z", 0}, // a code in a row that holds nothing is one character
             Case{"\x8F\xA1\xA1", r, 0},
         }) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(codec().decode(c.bytes), c.decoded);
        EXPECT_EQ(codec().firstUndefined(c.bytes), c.firstUndefined);
    }
}

TEST(EucJp, refusesWhatItCannotHold) {
    struct Case {
        std::string text;
        char32_t refused;
    };
    for (const Case& c : {Case{"ok \xEF\xBF\xBD", 0xFFFD}, Case{"ok 😀", U'😀'}, Case{"price ¥100 😀", U'¥'},
                          Case{"한", U'한'}, Case{"あ\xFF", 0xDCFF}}) {
        SCOPED_TRACE(c.text);
        auto encoded = codec().encode(c.text);
        ASSERT_TRUE(encoded.unencodable);
        EXPECT_EQ(*encoded.unencodable, c.refused);
        EXPECT_TRUE(encoded.bytes.empty());
    }
}

// Whatever a two-byte code reads as is written as a code that reads as the same.
TEST(EucJp, everyJisX0208CodeAndKatakanaGoesBothWays) {
    int defined = 0;
    auto check = [&](const std::string& bytes) {
        const std::string text = codec().decode(bytes);
        if (codec().firstUndefined(bytes)) {
            EXPECT_EQ(text, kReplacement);
            return;
        }
        ++defined;
        auto encoded = codec().encode(text);
        ASSERT_FALSE(encoded.unencodable) << testing::PrintToString(bytes);
        EXPECT_EQ(encoded.bytes.size(), 2u) << testing::PrintToString(bytes);
        EXPECT_EQ(codec().decode(encoded.bytes), text) << testing::PrintToString(bytes);
        EXPECT_EQ(codec().inDecodedForms(text), text) << testing::PrintToString(bytes);
    };
    for (int lead = 0xA1; lead <= 0xFE; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail)
            check({static_cast<char>(lead), static_cast<char>(trail)});
    for (int trail = 0xA1; trail <= 0xDF; ++trail)
        check({'\x8E', static_cast<char>(trail)});
    // JIS X 0208 with the NEC and IBM rows, as code page 932 holds them, and 63 katakana.
    EXPECT_EQ(defined, 6879 + 83 + 374 + 63);
}

// A code page 932 page and an EUC-JP page of the same JIS text read alike.
TEST(EucJp, readsJisTextAsCodePage932Does) {
    const std::string text = "日本語のテキスト、①～③と纊";
    auto cp932 = text::Cp932::table().encode(text);
    auto eucJp = codec().encode(text);
    ASSERT_FALSE(cp932.unencodable);
    ASSERT_FALSE(eucJp.unencodable);
    EXPECT_EQ(codec().decode(eucJp.bytes), text::Cp932::table().decode(cp932.bytes));
}

} // namespace
