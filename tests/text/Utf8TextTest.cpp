/*
 * Pins down how well-formed and ill-formed UTF-8 is decoded, scanned and encoded. One table of
 * byte strings serves both the codec, which must decode each string and find its first bad
 * sequence, and the scanner, which must reach the same verdict however the bytes are split. The
 * remaining tests follow one scanner through a sequence fed in parts, and the encoder through text
 * that it accepts or refuses.
 */
#include "text/Utf8Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each rejected byte gives one of these, so an expected string holds as many as there are bad
// bytes, not one for each bad sequence.
const std::string r = "\xEF\xBF\xBD"; // U+FFFD

struct Case {
    std::string bytes;
    bool wellFormed;
    bool nonAscii;
    // The byte offset where the first bad sequence starts, not where it goes wrong: "ab\xE6\x97"
    // gives 2, although the bytes run out at 4.
    std::optional<std::size_t> firstUndefined;
    std::string decoded;
};

std::vector<Case> cases() {
    // Eight bytes of filler move what follows to a later group of eight: after it, the bad byte of
    // "1234567\xFF" stands at 8 + 7 = 15, the last place of the second group.
    const std::string eight = "12345678";
    return {
        {"", true, false, std::nullopt, ""},
        {"plain ASCII, longer than a word or two", true, false, std::nullopt, "plain ASCII, longer than a word or two"},
        {"日本語 text", true, true, std::nullopt, "日本語 text"},
        {eight + "\xE6\x97\xA5" + eight + eight + "é", true, true, std::nullopt, eight + "日" + eight + eight + "é"},
        {"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xED\x9F\xBF\xEE\x80\x80", true, true, std::nullopt,
         "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xED\x9F\xBF\xEE\x80\x80"}, // U+1F600, U+10FFFF, U+D7FF, U+E000
        {"\xC0\x80", false, true, 0, r + r},                          // overlong
        {"a\xC1\xBF", false, true, 1, "a" + r + r},                   // overlong
        {"\xE0\x80\x80", false, true, 0, r + r + r},                  // overlong
        {"\xE0\x9F\xBF", false, true, 0, r + r + r},                  // overlong
        {"\xF0\x8F\xBF\xBF", false, true, 0, r + r + r + r},          // overlong
        {"\xED\xA0\x80", false, true, 0, r + r + r},                  // surrogate
        {"\xED\xBF\xBF", false, true, 0, r + r + r},                  // surrogate
        {"\xF4\x90\x80\x80", false, true, 0, r + r + r + r},          // above U+10FFFF
        {"\xF5\x80\x80\x80", false, true, 0, r + r + r + r},          // above U+10FFFF
        {"x\xFF", false, true, 1, "x" + r},
        {"ab\x80", false, true, 2, "ab" + r},         // a lone continuation byte
        {"ab\xE6\x97", false, true, 2, "ab" + r + r}, // cut off at the end
        {"\xE6\x97"
         "A\xE6\x97\xA5",
         false, true, 0, r + r + "A日"},
        {"1234567\x80", false, true, 7, "1234567" + r},
        {eight + "1234567\xFF" + eight, false, true, 15, eight + "1234567" + r + eight},
    };
}

TEST(Utf8Text, decodesEachByteOfAnIllFormedSequenceAsAReplacementCharacter) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(text::Utf8Text::codec().decode(c.bytes), c.decoded);
        EXPECT_EQ(text::Utf8Text::codec().firstUndefined(c.bytes), c.firstUndefined);
    }
}

TEST(Utf8Scan, givesTheSameAnswerWhereverThePiecesAreCut) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // Both ends are included, so either piece may be empty and must then change nothing. A cut
        // inside a character makes the scanner carry the half-read sequence into the next feed.
        // Each cut needs a new scanner, since an error sticks.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            text::Utf8Scan scan;
            scan.feed(std::string_view(c.bytes).substr(0, cut));
            scan.feed(std::string_view(c.bytes).substr(cut));
            EXPECT_EQ(scan.wellFormed(), c.wellFormed);
            EXPECT_EQ(scan.sawNonAscii(), c.nonAscii);
        }
        text::Utf8Scan byteByByte;
        // The view covers a loop variable that is gone after each step, so whatever the scanner
        // remembers between feeds must be its own state.
        for (char b : c.bytes)
            byteByByte.feed(std::string_view(&b, 1));
        EXPECT_EQ(byteByByte.wellFormed(), c.wellFormed);
        EXPECT_EQ(byteByByte.sawNonAscii(), c.nonAscii);
    }
}

TEST(Utf8Scan, aSequenceLeftUnfinishedIsNotWellFormedUntilItEnds) {
    text::Utf8Scan scan;
    // F0 9F 98 80 is one character, fed as two bytes, one byte and one byte. The extra 80 that
    // follows has no sequence to continue.
    scan.feed("abc\xF0\x9F");
    EXPECT_FALSE(scan.wellFormed());
    scan.feed("\x98");
    EXPECT_FALSE(scan.wellFormed());
    scan.feed("\x80");
    EXPECT_TRUE(scan.wellFormed());
    scan.feed("\x80");
    EXPECT_FALSE(scan.wellFormed());
    scan.feed("more text");
    EXPECT_FALSE(scan.wellFormed()); // an error is never undone
}

TEST(Utf8Text, writesWellFormedTextAsItIsAndRefusesTheRest) {
    struct EncodeCase {
        std::string text;
        // The first character refused. A byte that is not UTF-8 is reported as 0xDC00 plus the
        // byte, so FF gives 0xDCFF; a replacement character in the text is refused as itself.
        std::optional<char32_t> refused;
    };
    for (const EncodeCase& c : {
             EncodeCase{"", std::nullopt},
             EncodeCase{"日本語 and ASCII 😀", std::nullopt},
             EncodeCase{"lost \xEF\xBF\xBD here", 0xFFFD},
             EncodeCase{"ab\xFF", 0xDCFF},
             EncodeCase{"\xED\xA0\x80", 0xDCED},
             EncodeCase{"ok\xC3", 0xDCC3},
             EncodeCase{"日本\xEF\xBF\xBD\xFF", 0xFFFD},
         }) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        auto encoded = text::Utf8Text::codec().encode(c.text);
        EXPECT_EQ(encoded.unencodable, c.refused);
        // A refusal leaves no bytes at all, even for the good characters before it: "ok\xC3" gives
        // "" and not "ok".
        EXPECT_EQ(encoded.bytes, c.refused ? "" : c.text);
    }
}

} // namespace
