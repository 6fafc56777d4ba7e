/*
 * Checks how a page's encoding is settled from its bytes and, failing a declaration, from the
 * user's setting. encodingSignOf looks at the start of the page for a byte order mark, an XML
 * declaration or a meta tag; undeclaredPageEncoding chooses from facts about the bytes;
 * decidePageEncoding joins the two over the whole page. The result is one of three encodings that
 * can be written, or a kind and name that say why not. The last test ties those three to their
 * names and codecs.
 */
#include "text/EncodingDeclaration.h"

#include "text/Cp932.h"
#include "text/EucJp.h"
#include "text/PageCodecs.h"
#include "text/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using text::EncodingSign;
using text::PageEncoding;
using Kind = EncodingSign::Kind;

struct Expected {
    Kind kind;
    PageEncoding encoding; ///< looked at with Written only
    std::string name;
    std::size_t byteOrderMark = 0;
};

// The encoding is compared for Written only, since the other kinds give no codec to use. The name
// and the length of the byte order mark count for every kind.
void expectSign(const EncodingSign& sign, const Expected& expected) {
    EXPECT_EQ(sign.kind, expected.kind);
    if (expected.kind == Kind::Written) {
        EXPECT_EQ(sign.encoding, expected.encoding);
    }
    EXPECT_EQ(sign.name, expected.name);
    EXPECT_EQ(sign.byteOrderMark, expected.byteOrderMark);
}

const Expected kUtf8{Kind::Written, PageEncoding::Utf8, "UTF-8"};
const Expected kShiftJis{Kind::Written, PageEncoding::Cp932, "Shift_JIS"};
const Expected kEucJp{Kind::Written, PageEncoding::EucJp, "EUC-JP"};
const Expected kUndeclared{Kind::Undeclared, PageEncoding::Cp932, ""};

// For labels of encodings outside the three that still keep ASCII as single bytes, such as KOI8-R
// or GBK.
Expected asciiOnly(std::string name) {
    return {Kind::AsciiOnly, PageEncoding::Cp932, std::move(name)};
}
// For encodings that can't be handled even as ASCII, such as UTF-16 or ISO-2022-JP.
Expected notWritten(std::string name) {
    return {Kind::NotWritten, PageEncoding::Cp932, std::move(name)};
}

/// `tail` after filler that puts its end `end` bytes into the page.
std::string endingAt(std::size_t end, const std::string& tail) {
    // The 6 is the length of "<html>". For the 21 bytes of the meta tag to end at 1024, 997 spaces
    // go between. `end` must be at least the tail's length plus 6, or the unsigned subtraction
    // wraps round.
    return "<html>" + std::string(end - tail.size() - 6, ' ') + tail;
}

// The search covers the first 1024 bytes, and a tag must end within them: one that ends at 1025 no
// longer counts. An unknown label does not stop the search, so a later tag can still decide, and a
// byte order mark outranks any tag.
TEST(EncodingSign, readsDeclarationsAsBrowsersDo) {
    struct Case {
        std::string head;
        Expected expected;
    };
    const std::string meta = "<meta charset=euc-jp>";
    // A meta tag that names UTF-16 gives UTF-8, because a tag that can be read byte by byte can't
    // stand in a UTF-16 page; real UTF-16 is known by its mark or by the zero bytes in its XML
    // declaration. The UTF-32LE mark begins with the UTF-16LE one, FF FE, so the longer has to be
    // tried first. Strings with zero bytes are given their length, or they would end at the first
    // zero.
    for (const Case& c : {
             Case{R"(<meta charset="utf-8">)", kUtf8},
             Case{"<META CHARSET=Shift_JIS>", kShiftJis},
             Case{"<meta charset='euc-jp'>", kEucJp},
             Case{"<meta/charset=cp932 />", kShiftJis},
             Case{"<meta charset=cp932/>", kUndeclared}, // the label is "cp932/"
             Case{R"(<meta http-equiv="Content-Type" content="text/html; charset=x-sjis">)", kShiftJis},
             Case{R"(<meta content="text/html; charset=x-sjis" http-equiv="Content-Type">)", kShiftJis},
             Case{"<meta http-equiv=content-type content=text/html;charset=euc-jp>", kEucJp},
             Case{R"(<meta http-equiv="Content-Type" content="text/html; CharSet = 'Shift_JIS'">)", kShiftJis},
             Case{R"(<meta content="text/html; charset=euc-jp">)", kUndeclared}, // no http-equiv
             Case{R"(<meta http-equiv="refresh" content="0; charset=euc-jp">)", kUndeclared},
             Case{R"(<?xml version="1.0" encoding="EUC-JP"?>)"
                  "\n<html>",
                  kEucJp},
             Case{"<?xml version='1.0' Encoding = 'shift_jis' ?><html>", kShiftJis},
             Case{R"(<?xml version="1.0" encoding="bogus"?><meta charset=euc-jp>)", kEucJp},
             Case{"\n<?xml version=\"1.0\" encoding=\"euc-jp\"?>", kUndeclared}, // not at the beginning
             Case{"<!-- " + meta + " --><p>", kUndeclared},
             Case{"<!-- a comment -->" + meta, kEucJp},
             Case{"<!-->" + meta, kEucJp}, // a comment that ends where it begins
             Case{"<!DOCTYPE html><html lang=ja><head><title>x</title>" + meta, kEucJp},
             Case{"<a title='<meta charset=utf-8>'>" + meta, kEucJp}, // inside another tag's value
             Case{"<metadata charset=utf-8>" + meta, kEucJp},
             Case{"<meta charset=x-unknown><meta name=a charset=\"euc-jp\">", kEucJp},
             Case{"<meta charset=euc-jp charset=utf-8>", kEucJp}, // a repeated attribute counts once
             Case{"<meta charset=euc-jp", kUndeclared},           // cut off
             Case{endingAt(1024, meta), kEucJp},
             Case{endingAt(1025, meta), kUndeclared},
             Case{endingAt(3000, meta), kUndeclared},
             Case{R"(<meta charset="iso-8859-1">)", asciiOnly("windows-1252")},
             Case{"<meta charset=US-ASCII>", asciiOnly("windows-1252")},
             Case{"<meta charset=x-user-defined>", asciiOnly("windows-1252")},
             Case{"<meta charset=koi8-r>", asciiOnly("KOI8-R")},
             Case{"<meta charset=gb2312>", asciiOnly("GBK")},
             Case{"<meta charset=windows-949>", asciiOnly("EUC-KR")},
             Case{"<meta charset=iso-2022-jp>", notWritten("ISO-2022-JP")},
             Case{"<meta charset=hz-gb-2312>", notWritten("replacement")},
             Case{"<meta charset=utf-16>", kUtf8},
             Case{"<meta charset=' UTF-16BE\t'>", kUtf8},
             Case{"<meta charset=unicode20utf8>", kUtf8},
             Case{"\xEF\xBB\xBF<html>", {Kind::Written, PageEncoding::Utf8, "UTF-8", 3}},
             Case{"\xEF\xBB\xBF<meta charset=shift_jis>", {Kind::Written, PageEncoding::Utf8, "UTF-8", 3}},
             Case{std::string("\xFF\xFE\0\0<\0\0\0", 8), notWritten("UTF-32LE")},
             Case{std::string("\0\0\xFE\xFF\0\0\0<", 8), notWritten("UTF-32BE")},
             Case{std::string("\xFF\xFE<\0", 4), notWritten("UTF-16LE")},
             Case{std::string("\xFE\xFF\0<", 4), notWritten("UTF-16BE")},
             Case{std::string("<\0?\0x\0m\0l\0", 10), notWritten("UTF-16LE")}, // an XML declaration in UTF-16
             Case{std::string("\0<\0?\0x\0m\0l", 10), notWritten("UTF-16BE")},
             Case{"<html><body>\x93\xfa\x96\x7b</body>", kUndeclared},
             Case{"", kUndeclared},
         }) {
        // Cut to 80 bytes because some cases are padded up to 3000.
        SCOPED_TRACE(testing::PrintToString(c.head.substr(0, 80)));
        expectSign(text::encodingSignOf(c.head), c.expected);
    }
}

TEST(UndeclaredPageEncoding, neverWritesAPageThatIsNotUtf8AsUtf8) {
    struct Case {
        text::PageBytesFacts facts;
        PageEncoding setting;
        PageEncoding expected;
    };
    // The first fact says the bytes are well-formed UTF-8, the second that some lie outside ASCII.
    // Pure ASCII is well-formed too, so both are needed to tell real UTF-8 text from a page that
    // fits any of the encodings.
    const text::PageBytesFacts utf8{true, true}, ascii{true, false}, other{false, true};
    // UTF-8 text wins over the setting, and plain ASCII follows it. Other bytes follow it as well,
    // except that a UTF-8 setting falls back to Cp932, since the page can't be UTF-8.
    for (const Case& c : {
             Case{utf8, PageEncoding::Cp932, PageEncoding::Utf8},
             Case{utf8, PageEncoding::EucJp, PageEncoding::Utf8},
             Case{utf8, PageEncoding::Utf8, PageEncoding::Utf8},
             Case{ascii, PageEncoding::Cp932, PageEncoding::Cp932},
             Case{ascii, PageEncoding::EucJp, PageEncoding::EucJp},
             Case{ascii, PageEncoding::Utf8, PageEncoding::Utf8},
             Case{other, PageEncoding::Cp932, PageEncoding::Cp932},
             Case{other, PageEncoding::Utf8, PageEncoding::Cp932},
             Case{other, PageEncoding::EucJp, PageEncoding::EucJp},
         }) {
        SCOPED_TRACE(std::string(text::encodingName(c.setting)) + (c.facts.wellFormedUtf8 ? " utf-8" : "") +
                     (c.facts.nonAscii ? " non-ascii" : ""));
        EXPECT_EQ(text::undeclaredPageEncoding(c.facts, c.setting), c.expected);
    }
}

TEST(DecidePageEncoding, readsTheWholeOfAnUndeclaredPage) {
    // The 2000 letters push the deciding bytes past the first 1024, so looking only where
    // declarations are searched would take the page for ASCII.
    const std::string head = "<html><head><title>x</title></head><body>" + std::string(2000, 'a');
    const std::string cp932 = text::Cp932::table().encode("日本語").bytes;
    const std::string utf8 = "日本語";
    struct Case {
        std::string page;
        PageEncoding setting;
        Expected expected;
    };
    // The Japanese text is nine bytes of UTF-8; keeping eight cuts its last character, so the
    // whole page is no longer well-formed and becomes Shift_JIS in spite of the UTF-8 setting. A
    // declaration or a byte order mark stands even when the bytes after it don't fit.
    for (const Case& c : {
             Case{head + utf8, PageEncoding::Cp932, kUtf8},
             Case{head + utf8.substr(0, 8), PageEncoding::Utf8, kShiftJis}, // the last character cut off
             Case{head + cp932, PageEncoding::Utf8, kShiftJis},
             Case{head + cp932, PageEncoding::EucJp, kEucJp},
             Case{head, PageEncoding::EucJp, kEucJp},
             Case{head, PageEncoding::Utf8, kUtf8},
             Case{"<meta charset=euc-jp>" + head + utf8, PageEncoding::Cp932, kEucJp},
             Case{"<meta charset=iso-2022-jp>" + head, PageEncoding::Cp932, notWritten("ISO-2022-JP")},
             Case{"\xEF\xBB\xBF" + head + cp932, PageEncoding::Cp932, {Kind::Written, PageEncoding::Utf8, "UTF-8", 3}},
         }) {
        SCOPED_TRACE(testing::PrintToString(c.page.substr(0, 30)) + " " + std::string(text::encodingName(c.setting)));
        expectSign(text::decidePageEncoding(c.page, c.setting), c.expected);
    }
}

TEST(PageEncoding, namesReadBackAndGiveTheirCodec) {
    for (PageEncoding encoding : {PageEncoding::Cp932, PageEncoding::Utf8, PageEncoding::EucJp}) {
        SCOPED_TRACE(text::encodingName(encoding));
        // encodingWord gives the word that encodingNamed reads back, while encodingName gives the
        // name used in pages.
        EXPECT_EQ(text::encodingNamed(text::encodingWord(encoding)), encoding);
        EXPECT_EQ(text::codecFor(encoding).encoding(), encoding);
    }
    EXPECT_EQ(text::encodingName(PageEncoding::Cp932), "Shift_JIS");
    EXPECT_EQ(text::encodingName(PageEncoding::EucJp), "EUC-JP");
    EXPECT_EQ(text::encodingNamed("SJIS"), PageEncoding::Cp932);
    EXPECT_EQ(text::encodingNamed("Shift_JIS"), PageEncoding::Cp932);
    EXPECT_EQ(text::encodingNamed("UTF8"), PageEncoding::Utf8);
    EXPECT_EQ(text::encodingNamed("EucJp"), PageEncoding::EucJp);
    EXPECT_EQ(text::encodingNamed("latin1"), std::nullopt);
    // Unlike a label in a page, a name given here is not trimmed, so one trailing space makes it
    // unknown.
    EXPECT_EQ(text::encodingNamed("utf-8 "), std::nullopt);
    // Compares addresses: the codec is the shared table itself, not a copy.
    EXPECT_EQ(&text::codecFor(PageEncoding::Cp932), &text::Cp932::table());
}

} // namespace
