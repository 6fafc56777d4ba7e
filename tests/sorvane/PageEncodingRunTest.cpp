/*
 * Writes pages in various encodings, runs a replacement list over them and compares the bytes on
 * disk with those each page's encoding calls for. Content starts as text or as the bytes of a
 * content file, which loadListContent decodes to UTF-8 before it goes into the list settings. The
 * parameterised test looks with RunPreview first and then runs over the same pages, clearing the
 * shared sink in between. Other tests cover start and end codes, the encoding set for undeclared
 * pages, and how a content file's encoding is told.
 */
#include "ListRunFixture.h"
#include "RecordingRunSink.h"

#include "support/HeldFolder.h"
#include "support/TempFolder.h"

#include "sorvane/ContentFile.h"
#include "sorvane/ListCatalog.h"
#include "sorvane/ReplacementRun.h"
#include "sorvane/RunPreview.h"
#include "sorvane/UnifiedDiff.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testing_support;
using Kind = sorvane::FileProblem::Kind;

namespace {

// "新メニュー" in each encoding.
const std::string kMenuCp932 = "\x90\x56\x83\x81\x83\x6A\x83\x85\x81\x5B";
const std::string kMenuEucJp = "\xBF\xB7\xA5\xE1\xA5\xCB\xA5\xE5\xA1\xBC";
const std::string kMenuUtf8 = "新メニュー";
const std::string kBlock = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";

// With the default line end, block("old") equals kBlock. The same end follows all three lines, so
// a page with bare LF can be checked for getting no CR.
std::string block(const std::string& content, const std::string& end = "\r\n") {
    return "<!-- start -->" + end + content + end + "<!-- end -->" + end;
}

// An empty after field decides what is expected of look and run alike: the page is left and
// problem is compared. Otherwise problem is ignored and encoding is the key looked up in the
// counts by encoding.
struct PageCase {
    std::string name;
    std::string before;
    std::string after;    ///< empty: the page is left as it was
    Kind problem{};       ///< where the page is left
    std::string encoding; ///< the encoding named with the problem, or counted by the dry run
};

// googletest finds this by argument type and prints the name of a parameter instead of its raw
// bytes.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

enum class ContentFile { Cp932, Utf8, Utf8WithMark };

void PrintTo(ContentFile file, std::ostream* os) {
    *os << (file == ContentFile::Cp932 ? "cp932" : file == ContentFile::Utf8 ? "utf8" : "utf8WithMark");
}

// This makes 4 + 1100 + 3 + 2 = 1109 bytes, so a meta tag put after it begins beyond the first
// 1024.
const std::string kLatePadding = "<!--" + std::string(1100, '-') + "-->\r\n";

// A byte order mark or an early declaration settles the encoding, else the bytes do: ASCII and
// text that is not UTF-8 go to Shift_JIS, well-formed multi-byte text to UTF-8. Names are reported
// in one form, so x-euc-jp appears as EUC-JP and iso-8859-1 as windows-1252. The last three rows
// are left alone, the first of them because its encoding has no Japanese characters. The UTF-16
// row passes its length of 6, as its first zero byte would otherwise end the string.
const PageCase kPageCases[] = {
    {"metaCharsetUtf8", "<meta charset=\"utf-8\">\r\n" + kBlock, "<meta charset=\"utf-8\">\r\n" + block(kMenuUtf8),
     Kind{}, "UTF-8"},
    {"httpEquivShiftJis", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">\r\n" + kBlock,
     "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">\r\n" + block(kMenuCp932), Kind{},
     "Shift_JIS"},
    {"httpEquivEucJp", "<meta http-equiv=Content-Type content='text/html;charset=x-euc-jp'>\r\n" + kBlock,
     "<meta http-equiv=Content-Type content='text/html;charset=x-euc-jp'>\r\n" + block(kMenuEucJp), Kind{}, "EUC-JP"},
    {"xmlDeclarationEucJp", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n" + block("old", "\n"),
     "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n" + block(kMenuEucJp, "\n"), Kind{}, "EUC-JP"},
    {"byteOrderMarkKeptLfOnly", "\xEF\xBB\xBF<p>x</p>\n" + block("old", "\n"),
     "\xEF\xBB\xBF<p>x</p>\n" + block(kMenuUtf8, "\n"), Kind{}, "UTF-8"},
    {"byteOrderMarkBeforeTheStartLine", "\xEF\xBB\xBF" + kBlock, "\xEF\xBB\xBF" + block(kMenuUtf8), Kind{}, "UTF-8"},
    {"undeclaredUtf8LfOnly", "<p>日本語</p>\n" + block("old", "\n"), "<p>日本語</p>\n" + block(kMenuUtf8, "\n"), Kind{},
     "UTF-8"},
    {"undeclaredAscii", kBlock, block(kMenuCp932), Kind{}, "Shift_JIS"},
    {"undeclaredCp932", "<p>\x93\xFA\x96\x7B\x8C\xEA</p>\r\n" + kBlock,
     "<p>\x93\xFA\x96\x7B\x8C\xEA</p>\r\n" + block(kMenuCp932), Kind{}, "Shift_JIS"},
    {"declarationPastTheFirst1024Bytes", kLatePadding + "<meta charset=\"euc-jp\">\r\n" + kBlock,
     kLatePadding + "<meta charset=\"euc-jp\">\r\n" + block(kMenuCp932), Kind{}, "Shift_JIS"},
    {"latin1AndJapaneseContent", "<meta charset=\"iso-8859-1\">\r\n" + kBlock, "", Kind::EncodingCannotHold,
     "windows-1252"},
    {"utf16ByteOrderMark", std::string("\xFF\xFE<\0!\0", 6) + "\r\n" + kBlock, "", Kind::EncodingNotWritten,
     "UTF-16LE"},
    {"iso2022jp", "<meta charset=\"iso-2022-jp\">\r\n" + kBlock, "", Kind::EncodingNotWritten, "ISO-2022-JP"},
};

class PageEncodingRunTest : public ListRunFixture {
protected:
    bool run(const sorvane::ListSettings& list) { return runList(list, sink_); }

    /// The list with the content of a content file written in `file`'s way, loaded as a pick does.
    sorvane::ListSettings fromContentFile(ContentFile file, const std::string& utf8Text, const std::string& cp932Text) {
        const std::string bytes = file == ContentFile::Cp932  ? cp932Text
                                  : file == ContentFile::Utf8 ? utf8Text
                                                              : "\xEF\xBB\xBF" + utf8Text;
        auto load = sorvane::loadListContent(program_.write("content.txt", bytes));
        EXPECT_TRUE(load.content);
        // The box holds each line of the file followed by a CR; without the last one the block
        // gets exactly the file's one line.
        std::string text = load.content->text;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        auto list = settings(text);
        // The encoding found for the file is handed on separately, since the text is UTF-8 by now
        // whichever way the file was written.
        list.contentEncoding = load.content->encoding;
        EXPECT_EQ(load.content->encoding,
                  file == ContentFile::Cp932 ? text::PageEncoding::Cp932 : text::PageEncoding::Utf8);
        return list;
    }

    RecordingRunSink sink_;
};

class EachPageEncoding : public PageEncodingRunTest,
                         public testing::WithParamInterface<std::tuple<PageCase, ContentFile>> {};

// The content file holds one line without a line end, so the block gets exactly that line.
TEST_P(EachPageEncoding, getsTheContentInItsOwnEncodingOrIsNamedAndLeft) {
    const auto& [page, file] = GetParam();
    const std::string path = tree_.write("page.html", page.before);
    // Plain ASCII without a declaration, so it is rewritten in every case and accounts for one
    // changed page in the counts below.
    const std::string other = tree_.write("z/other.html", kBlock);
    auto list = fromContentFile(file, kMenuUtf8, kMenuCp932);

    // The look before the run names the same pages as the run changes.
    {
        sorvane::RunPreview preview(store_, program_folder_, sink_);
        std::ostringstream diff;
        // Both pages can come through here. Only the one under test goes into the diff, or the
        // Japanese line of the other would satisfy the search below.
        ASSERT_TRUE(preview.look(list, [&](const sorvane::RewrittenPage& rewritten) {
            if (rewritten.path() == path)
                sorvane::writeUnifiedDiff(diff, rewritten);
        }));
        const auto& summary = preview.summary();
        EXPECT_EQ(summary.changedPages, page.after.empty() ? 1U : 2U);
        EXPECT_EQ(summary.encodingLeftPages, page.after.empty() ? 1U : 0U);
        if (!page.after.empty()) {
            // At least one rather than exactly one: where the page is Shift_JIS too, the other
            // page counts under the same name and the figure is 2.
            EXPECT_GE(summary.changedPagesByEncoding.at(page.encoding), 1U);
            // Decoded in the page's own encoding: the new line reads as Japanese.
            EXPECT_NE(diff.str().find("+新メニュー\n"), std::string::npos) << diff.str();
        }
        EXPECT_EQ(readBytes(path), page.before);
        // Anything the look reported is cleared, so that the size of 1 expected below counts the
        // run's reports only.
        sink_ = {};
    }

    EXPECT_TRUE(run(list));
    EXPECT_EQ(readBytes(other), block(kMenuCp932)); // the other pages go on
    if (page.after.empty()) {
        EXPECT_EQ(readBytes(path), page.before);
        ASSERT_EQ(sink_.reportedProblems.size(), 1U);
        EXPECT_EQ(sink_.reportedProblems[0].path, path);
        EXPECT_EQ(sink_.reportedProblems[0].kind, page.problem);
        EXPECT_EQ(sink_.reportedProblems[0].encoding, page.encoding);
    } else {
        EXPECT_EQ(readBytes(path), page.after);
        EXPECT_TRUE(sink_.reportedProblems.empty());
    }
}

// 13 page cases times 3 forms of the content file give 39 tests. The expected page is the same for
// all three forms, so the way the content was stored must not show in the result.
INSTANTIATE_TEST_SUITE_P(Cases, EachPageEncoding,
                         testing::Combine(testing::ValuesIn(kPageCases),
                                          testing::Values(ContentFile::Cp932, ContentFile::Utf8,
                                                          ContentFile::Utf8WithMark)));

TEST_F(PageEncodingRunTest, asciiContentGoesIntoAPageOfAnEncodingThatKeepsAscii) {
    // The byte E9 is not valid UTF-8 here and must come through unchanged. In the table above a
    // page with this declaration is left because of its Japanese content, not because of its
    // encoding alone.
    const std::string latin1 = tree_.write("latin1.html", "<meta charset=\"iso-8859-1\">\r\ncaf\xE9\r\n" + kBlock);
    EXPECT_TRUE(run(settings("<a href=\"/\">home</a>")));
    EXPECT_EQ(readBytes(latin1), "<meta charset=\"iso-8859-1\">\r\ncaf\xE9\r\n" + block("<a href=\"/\">home</a>"));
    EXPECT_TRUE(sink_.reportedProblems.empty());
}

TEST_F(PageEncodingRunTest, japaneseCodesAreMatchedInEachPagesEncoding) {
    const std::string startCp932 = "\x81\x83\x8A\x4A\x8E\x6E\x81\x84", endCp932 = "\x81\x83\x8F\x49\x97\xB9\x81\x84";
    const std::string startEuc = "\xA1\xE3\xB3\xAB\xBB\xCF\xA1\xE4", endEuc = "\xA1\xE3\xBD\xAA\xCE\xBB\xA1\xE4";
    const std::string sjis = tree_.write("sjis.html", startCp932 + "\r\nold\r\n" + endCp932 + "\r\n");
    const std::string utf8 = tree_.write("utf8.html", "＜開始＞\nold\n＜終了＞\n");
    const std::string euc =
        tree_.write("euc.html", "<meta charset=euc-jp>\r\n" + startEuc + "\r\nold\r\n" + endEuc + "\r\n");
    // The list holds each code once, as UTF-8, while the pages hold different bytes for it: the
    // opening bracket is 81 83 in the first page, EF BC 9C in the second and A1 E3 in the third.
    auto list = settings("新メニュー");
    list.startCode = "＜開始＞";
    list.endCode = "＜終了＞";
    EXPECT_TRUE(run(list));
    EXPECT_EQ(readBytes(sjis), startCp932 + "\r\n" + kMenuCp932 + "\r\n" + endCp932 + "\r\n");
    EXPECT_EQ(readBytes(utf8), "＜開始＞\n新メニュー\n＜終了＞\n");
    EXPECT_EQ(readBytes(euc), "<meta charset=euc-jp>\r\n" + startEuc + "\r\n" + kMenuEucJp + "\r\n" + endEuc + "\r\n");
    EXPECT_TRUE(sink_.reportedProblems.empty());
}

// A wave dash typed on Linux (U+301C) is the JIS character of code page 932 and EUC-JP; a UTF-8
// page gets the character as it was typed.
TEST_F(PageEncodingRunTest, theLinuxFormOfAJisCharacterIsThatCharacterWhereTheEncodingIsJis) {
    const std::string sjis = tree_.write("a.html", kBlock);
    const std::string euc = tree_.write("b.html", "<meta charset=\"EUC-JP\">\r\n" + kBlock);
    const std::string utf8 = tree_.write("c.html", "<meta charset=\"UTF-8\">\r\n" + kBlock);
    EXPECT_TRUE(run(settings("1〜2")));
    // The literals are split before the 2 because a hex escape takes every hex digit that follows,
    // so \x602 would be read as one number.
    EXPECT_EQ(readBytes(sjis), block("1\x81\x60"
                                     "2"));
    EXPECT_EQ(readBytes(euc), "<meta charset=\"EUC-JP\">\r\n" + block("1\xA1\xC1"
                                                                      "2"));
    EXPECT_EQ(readBytes(utf8), "<meta charset=\"UTF-8\">\r\n" + block("1\xE3\x80\x9C"
                                                                      "2"));
}

TEST_F(PageEncodingRunTest, anUndeclaredPageTakesTheListsEncodingOnlyWhereItsBytesLeaveTheChoice) {
    struct Case {
        text::PageEncoding setting;
        std::string asciiPage; ///< what a page of plain ASCII gets
        std::string cp932Page; ///< what a page that is not UTF-8 gets
    };
    const std::string cp932Line = "\x93\xFA\x96\x7B\x8C\xEA\r\n";
    // The setting decides the ASCII page outright, but the page that is not UTF-8 only where it
    // can: with Utf8 set that page falls back to cp932, while EucJp is taken.
    for (const Case& c : {Case{text::PageEncoding::Cp932, block(kMenuCp932), cp932Line + block(kMenuCp932)},
                          Case{text::PageEncoding::Utf8, block(kMenuUtf8), cp932Line + block(kMenuCp932)},
                          Case{text::PageEncoding::EucJp, block(kMenuEucJp), cp932Line + block(kMenuEucJp)}}) {
        SCOPED_TRACE(std::string(text::encodingName(c.setting)));
        // The pages are written afresh in each round, since the previous run put encoded content
        // into them and the ASCII page would no longer be ASCII.
        const std::string ascii = tree_.write("ascii.html", kBlock);
        const std::string notUtf8 = tree_.write("other.html", cp932Line + kBlock);
        const std::string utf8 = tree_.write("utf8.html", "日本語\r\n" + kBlock);
        auto list = settings(kMenuUtf8);
        list.undeclaredEncoding = c.setting;
        EXPECT_TRUE(run(list));
        EXPECT_EQ(readBytes(ascii), c.asciiPage);
        EXPECT_EQ(readBytes(notUtf8), c.cp932Page);
        EXPECT_EQ(readBytes(utf8), "日本語\r\n" + block(kMenuUtf8));
    }
}

TEST_F(PageEncodingRunTest, theListsEncodingIsKeptInTheStoreAndLeavesWithTheList) {
    sorvane::ListCatalog catalog(store_);
    catalog.addList("euc");
    catalog.addList("plain");
    EXPECT_EQ(catalog.undeclaredEncoding("euc"), text::PageEncoding::Cp932);
    catalog.saveUndeclaredEncoding("euc", text::PageEncoding::EucJp);
    EXPECT_EQ(catalog.undeclaredEncoding("euc"), text::PageEncoding::EucJp);
    EXPECT_EQ(catalog.undeclaredEncoding("plain"), text::PageEncoding::Cp932);
    // The name is used again after deletion: a value left behind in the store would come back as
    // EucJp for the new list.
    catalog.deleteList("euc");
    catalog.addList("euc");
    EXPECT_EQ(catalog.undeclaredEncoding("euc"), text::PageEncoding::Cp932);
}

TEST_F(PageEncodingRunTest, aContentFileIsUtf8OnlyByItsMarkOrByWellFormedMultiByteText) {
    struct Case {
        std::string bytes;
        text::PageEncoding encoding;
        std::string text;
    };
    // ASCII text counts as Utf8 only with the mark. The text comes back without the mark and with
    // its line ended by a CR, whether the file ended it with LF or not at all. The last row is not
    // well-formed UTF-8 and so counts as Cp932; its empty text field switches off the comparison
    // of the text.
    for (const Case& c : {Case{"\xEF\xBB\xBFplain", text::PageEncoding::Utf8, "plain\r"},
                          Case{"新メニュー\n", text::PageEncoding::Utf8, "新メニュー\r"},
                          Case{"plain ascii", text::PageEncoding::Cp932, "plain ascii\r"},
                          Case{kMenuCp932, text::PageEncoding::Cp932, "新メニュー\r"},
                          Case{kMenuEucJp + "\xE6", text::PageEncoding::Cp932, ""}}) {
        auto load = sorvane::loadListContent(program_.write("content.txt", c.bytes));
        ASSERT_TRUE(load.content);
        EXPECT_EQ(load.content->encoding, c.encoding) << c.bytes;
        if (!c.text.empty()) {
            EXPECT_EQ(load.content->text, c.text);
        }
    }
}

} // namespace
