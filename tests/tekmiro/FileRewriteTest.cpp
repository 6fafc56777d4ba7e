/*
 * Checks that `FileRewrite` turns a page into its new version byte for byte, and that a refusal
 * names its cause and leaves the page as it was. The fixture has two temporary folders:
 * `program_`, where dam1.dat, dam2.dat and sum.html are made, and `tree_` for pages. Settings
 * start from `allOff` or the initial ones and are varied through `with`. A rewrite that succeeds
 * gives an empty optional, so `EXPECT_FALSE` on its result means that the page was written. Tests
 * that need root or a mounted file system skip where they cannot run.
 */
#include "support/AsUser.h"
#include "support/SmallFileSystem.h"
#include "support/TempFolder.h"

#include "tekmiro/FileRewrite.h"

#include "text/TextComparison.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace testing_support;
using tekmiro::RewriteRefusal;
using tekmiro::RewriteSettings;

namespace {

// タイトル in code page 932.
const std::string kTitleLine = "<TITLE>\x83\x5e\x83\x43\x83\x67\x83\x8b</TITLE>\r\n";
const std::string kBodyLine = std::string(tekmiro::kInitialBodyTag) + "\r\n";
const std::string kBlock1Line = "<!-- fixed contents start -->\r\n";
// Also the whole of dam2.dat when block 2 keeps its initial text, because a block file ends its
// lines in CR LF.
const std::string kBlock2Line = "<!-- fixed contents end -->\r\n";

/// The window's initial texts with every option off.
RewriteSettings allOff() {
    // Only the switches change. The texts stay, so a case that turns the title on without setting
    // it gets "タイトル", and the initial blocks still go to the block files.
    RewriteSettings settings = RewriteSettings::initial();
    settings.startLineOn = settings.titleOn = settings.bodyTagOn = settings.insertion1On = settings.insertion2On =
        false;
    return settings;
}

// Works on a copy, so calls can be nested around other settings, and a whole case fits into one
// expression in the tables below.
RewriteSettings with(RewriteSettings settings, const std::function<void(RewriteSettings&)>& change) {
    change(settings);
    return settings;
}

/// Only the start line (if not empty) and insertion 1 (if not empty), block 1 being "B1".
RewriteSettings startAndInsertion1(std::string startLine, std::string insertion1) {
    // An empty argument switches its option off, so an option that is on with an empty line number
    // needs a second step: "insertion1EmptyCopiesNothing" passes "1" to switch insertion 1 on and
    // then blanks the text through `with`.
    return with(allOff(), [&](RewriteSettings& s) {
        s.startLineOn = !startLine.empty();
        s.startLine = startLine;
        s.insertion1On = !insertion1.empty();
        s.insertion1Line = insertion1;
        s.block1 = "B1";
    });
}

/// Lines "L<from>" to "L<to>", each ending in CR LF.
std::string lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "L" + std::to_string(i) + "\r\n";
    return text;
}

const std::string kTenLines = lines(1, 10);

class FileRewriteTest : public testing::Test {
protected:
    FileRewriteTest() : rewrite_(tekmiro::ScratchFiles::in(files::ProgramFolder(program_.path()))) {}

    // Passes no earlier bytes, so this form has no preview to be compared with. Tests of an update
    // that follows a preview call `rewrite_` directly with the bytes that were shown.
    std::optional<RewriteRefusal> rewrite(const RewriteSettings& settings, const std::string& path) {
        return rewrite_.rewrite(settings, path);
    }

    // Holds only as long as no update has got as far as writing, because a successful one leaves
    // its scratch files in place. Call it before such an update.
    void expectNoScratchFile() const {
        for (const char* name : {"dam1.dat", "dam2.dat", "sum.html"})
            EXPECT_FALSE(exists(program_.at(name))) << name;
    }

    // Must stay declared above `rewrite_`: members are built in the order of declaration, and the
    // constructor reads this folder's path to build `rewrite_`.
    TempFolder program_;
    TempFolder tree_;
    tekmiro::FileRewrite rewrite_;
};

struct RewriteCase {
    std::string name;
    RewriteSettings settings;
    std::string before;
    std::string after;
};

// Without this GoogleTest would print a failing case as a dump of the struct's raw bytes.
void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the parameter through `WithParamInterface` because the fixture is already a
// `testing::Test`; `TestWithParam` would bring in that base a second time.
class Rewrite : public FileRewriteTest, public testing::WithParamInterface<RewriteCase> {};

/// What an update of `c` gives: nothing, or for a page that holds its new version already, that
/// it was not written.
void expectWritten(const std::optional<RewriteRefusal>& refusal, const RewriteCase& c) {
    // Cases whose page already equals the result, such as "startLineOneOrLessDropsNothing", must
    // be refused as unchanged. The assertion below leaves only this helper, so the calling test
    // goes on to compare the files.
    if (c.before != c.after) {
        EXPECT_FALSE(refusal);
        return;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, RewriteRefusal::Kind::Unchanged);
}

TEST_P(Rewrite, writesTheNewVersionOverTheFile) {
    std::string page = tree_.write("page.html", GetParam().before);
    expectWritten(rewrite(GetParam().settings, page), GetParam());
    EXPECT_EQ(readBytes(page), GetParam().after);
    // Checked for unchanged pages too: sum.html holds the new version even when the page itself
    // was not written.
    EXPECT_EQ(readBytes(program_.at("sum.html")), GetParam().after);
}

TEST_P(Rewrite, isShownBeforehandExactlyAsItIsThenWritten) {
    std::string page = tree_.write("page.html", GetParam().before);
    auto preview = rewrite_.preview(GetParam().settings, page);
    ASSERT_TRUE(std::holds_alternative<tekmiro::RewritePreview>(preview));
    const auto& shown = std::get<tekmiro::RewritePreview>(preview);
    EXPECT_EQ(shown.before.bytes(), GetParam().before);
    EXPECT_TRUE(shown.after.bytes() == GetParam().after);
    EXPECT_EQ(readBytes(page), GetParam().before);
    // Has to come before the update below, which creates the scratch files.
    expectNoScratchFile();
    // Handing back the previewed bytes lets the update go ahead only if the page still holds them,
    // which it does here.
    expectWritten(rewrite_.rewrite(GetParam().settings, page, shown.before.bytes()), GetParam());
    EXPECT_TRUE(readBytes(page) == shown.after.bytes());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rewrite,
    testing::Values(
        RewriteCase{"allOptionsOffKeepsEveryByteAndEndsLinesInCrLf", allOff(),
                    "a\r\nb\rc\nd\r\n\x87\x90\xed\x40\xff\x80\r\nno end",
                    "a\r\nb\r\nc\nd\r\n\x87\x90\xed\x40\xff\x80\r\nno end\r\n"},
        RewriteCase{"initialSettings", RewriteSettings::initial(), "L1\r\nL2",
                    kTitleLine + kBodyLine + kBlock1Line + kBlock2Line + "L1\r\nL2\r\n"},
        RewriteCase{"startLine3WithTheTitle",
                    with(allOff(),
                         [](RewriteSettings& s) {
                             s.startLineOn = s.titleOn = true;
                             s.startLine = "3";
                             s.title = "タイトル";
                         }),
                    kTenLines, kTitleLine + lines(3, 10)},
        RewriteCase{"startLine3AndInsertion1Before5",
                    with(RewriteSettings::initial(),
                         [](RewriteSettings& s) {
                             s.startLine = "3";
                             s.insertion1Line = "5";
                             s.insertion2On = false;
                         }),
                    kTenLines, kTitleLine + kBodyLine + lines(3, 4) + kBlock1Line + lines(5, 10)},
        RewriteCase{"insertion2AtTheEnd",
                    with(allOff(),
                         [](RewriteSettings& s) {
                             s.insertion2On = true;
                             // For insertion 2 a star means the end of the page, so all ten lines
                             // come first. For insertion 1 the same star copies nothing, and the
                             // block stands right at the start line, as the next case shows.
                             s.insertion2Line = "*";
                             s.block2 = "B2";
                         }),
                    kTenLines, kTenLines + "B2\r\n"},
        RewriteCase{"insertion1StarCopiesNothing", startAndInsertion1("5", "*"), kTenLines, "B1\r\n" + lines(5, 10)},
        RewriteCase{"insertion1ZeroCopiesNothing", startAndInsertion1("5", "0"), kTenLines, "B1\r\n" + lines(5, 10)},
        RewriteCase{"insertion1NegativeCopiesNothing", startAndInsertion1("5", "-3"), kTenLines,
                    "B1\r\n" + lines(5, 10)},
        RewriteCase{"insertion1BelowTheCounterCopiesNothing", startAndInsertion1("5", "2"), kTenLines,
                    "B1\r\n" + lines(5, 10)},
        RewriteCase{"insertion1EmptyCopiesNothing",
                    with(startAndInsertion1("", "1"), [](auto& s) { s.insertion1Line = ""; }), kTenLines,
                    "B1\r\n" + kTenLines},
        RewriteCase{"insertion2BeforeInsertion1FollowsBlock1",
                    with(startAndInsertion1("", "5"),
                         [](RewriteSettings& s) {
                             s.insertion2On = true;
                             s.insertion2Line = "3";
                             s.block2 = "B2";
                         }),
                    kTenLines, lines(1, 4) + "B1\r\nB2\r\n" + lines(5, 10)},
        RewriteCase{"insertion2WordGoesWhereTheOutputStands",
                    with(startAndInsertion1("", "3"),
                         [](RewriteSettings& s) {
                             s.insertion2On = true;
                             s.insertion2Line = "end";
                             s.block2 = "B2";
                         }),
                    kTenLines, lines(1, 2) + "B1\r\nB2\r\n" + lines(3, 10)},
        RewriteCase{"startLineHalfGoesDownToEven", startAndInsertion1("2.5", ""), kTenLines, lines(2, 10)},
        RewriteCase{"startLineHalfGoesUpToEven", startAndInsertion1("3.5", ""), kTenLines, lines(4, 10)},
        RewriteCase{"insertionLineKeepsItsFraction", startAndInsertion1("", "4.5"), kTenLines,
                    lines(1, 3) + "B1\r\n" + lines(4, 10)},
        RewriteCase{"startLineOneOrLessDropsNothing", startAndInsertion1("-32768", ""), kTenLines, kTenLines},
        RewriteCase{"fullWidthAndBlanksAreNumbers", startAndInsertion1("\u3000３", " 5e0 "), kTenLines,
                    lines(3, 4) + "B1\r\n" + lines(5, 10)},
        RewriteCase{"emptyBlockIsOneEmptyLine", with(startAndInsertion1("", "2"), [](auto& s) { s.block1 = ""; }),
                    lines(1, 3), "L1\r\n\r\nL2\r\nL3\r\n"},
        RewriteCase{"blockEndingInABreakAddsAnEmptyLine",
                    with(startAndInsertion1("", "2"), [](auto& s) { s.block1 = "x\r\ny\r\n"; }), lines(1, 3),
                    "L1\r\nx\r\ny\r\n\r\nL2\r\nL3\r\n"},
        RewriteCase{"blockWithTwoCrsAndAFinalCr",
                    with(startAndInsertion1("", "2"), [](auto& s) { s.block1 = "x\r\r\ny\r"; }), lines(1, 3),
                    "L1\r\nx\r\n\r\ny\r\n\r\nL2\r\nL3\r\n"},
        RewriteCase{"japaneseTextIsWrittenInCodePage932",
                    with(allOff(),
                         [](RewriteSettings& s) {
                             // The settings hold UTF-8 while this page is read as code page 932,
                             // so the three characters of the title become six bytes. The page's
                             // own lines pass through as they are, with the two block lines
                             // between them.
                             s.titleOn = s.insertion1On = true;
                             s.title = "日本語";
                             s.block1 = "見出し\r\n本文";
                             s.insertion1Line = "2";
                         }),
                    "\x82\xa0\r\n\x82\xa2",
                    "<TITLE>\x93\xfa\x96\x7b\x8c\xea</TITLE>\r\n\x82\xa0\r\n\x8c\xa9\x8f\x6f\x82\xb5\r\n"
                    "\x96\x7b\x95\xb6\r\n\x82\xa2\r\n"},
        RewriteCase{"startLinePastTheEndDropsEveryLineAndGoesOn",
                    with(startAndInsertion1("20", "25"), [](auto& s) { s.titleOn = true; }), lines(1, 3),
                    kTitleLine + "B1\r\n"},
        RewriteCase{"insertionLinesPastTheEndCopyToTheEnd",
                    with(startAndInsertion1("", "20"),
                         [](RewriteSettings& s) {
                             s.insertion2On = true;
                             s.insertion2Line = "30000";
                             s.block2 = "B2";
                         }),
                    lines(1, 3), lines(1, 3) + "B1\r\nB2\r\n"},
        RewriteCase{"startLineIgnoredWhenOffEvenOutOfRange",
                    with(startAndInsertion1("", ""), [](auto& s) { s.startLine = "99999"; }), lines(1, 2), lines(1, 2)},
        RewriteCase{"emptyFileGetsTheNewLinesOnly", RewriteSettings::initial(), "",
                    kTitleLine + kBodyLine + kBlock1Line + kBlock2Line},
        RewriteCase{"lfPageCountsAndKeepsLfLines", startAndInsertion1("3", "4"), "L1\nL2\nL3\nL4\nL5",
                    "L3\nB1\nL4\nL5\n"}),
    [](const auto& info) { return info.param.name; });

/// A Japanese title with U+301C, as typed on Linux, and block 1 before line 2.
RewriteSettings japanese() {
    // The wave dash at the start of the title shows which encoding was used: it is 81 60 in code
    // page 932, A1 C1 in EUC-JP and E3 80 9C in UTF-8. Block 2 keeps its initial text, which is
    // plain ASCII and so can be written in each of them.
    return with(allOff(), [](RewriteSettings& s) {
        s.titleOn = s.insertion1On = true;
        s.title = "〜日本";
        s.insertion1Line = "2";
        s.block1 = "見出し";
    });
}

// The byte order mark of UTF-8. It has to remain the very first bytes of the file, so a title goes
// behind it rather than in front.
const std::string kUtf8Mark = "\xef\xbb\xbf";
const std::string kMetaUtf8 = "<meta charset=\"utf-8\">";
const std::string kMetaEucJp = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">";
// Pages with this label are handled as windows-1252, the name that the refusal message gives. They
// can take ASCII texts but no Japanese.
const std::string kMetaLatin1 = "<meta charset=\"iso-8859-1\">";

// Each page takes the texts in its own encoding; its own bytes stay as they are.
INSTANTIATE_TEST_SUITE_P(
    PageEncodings, Rewrite,
    testing::Values(
        RewriteCase{"undeclaredCodePage932", japanese(), "\x82\xa0\r\n\x82\xa2\r\n",
                    "<TITLE>\x81\x60\x93\xfa\x96\x7b</TITLE>\r\n\x82\xa0\r\n\x8c\xa9\x8f\x6f\x82\xb5\r\n\x82\xa2\r\n"},
        RewriteCase{"declaredUtf8", japanese(), kMetaUtf8 + "\r\n<p>あ</p>\r\n",
                    "<TITLE>\xe3\x80\x9c日本</TITLE>\r\n" + kMetaUtf8 + "\r\n見出し\r\n<p>あ</p>\r\n"},
        RewriteCase{"undeclaredUtf8WithLfLines", japanese(), "<p>あ</p>\n<p>い</p>\n",
                    "<TITLE>\xe3\x80\x9c日本</TITLE>\n<p>あ</p>\n見出し\n<p>い</p>\n"},
        RewriteCase{"declaredEucJp", japanese(), kMetaEucJp + "\r\n<p>\xa4\xa2</p>\r\n",
                    "<TITLE>\xa1\xc1\xc6\xfc\xcb\xdc</TITLE>\r\n" + kMetaEucJp +
                        "\r\n\xb8\xab\xbd\xd0\xa4\xb7\r\n"
                        "<p>\xa4\xa2</p>\r\n"},
        RewriteCase{"utf8MarkStaysFirstAndIsNoPartOfLine1", japanese(), kUtf8Mark + "<p>あ</p>\r\n<p>い</p>\r\n",
                    kUtf8Mark + "<TITLE>〜日本</TITLE>\r\n<p>あ</p>\r\n見出し\r\n<p>い</p>\r\n"},
        RewriteCase{"utf8MarkStaysWhenTheStartLineDropsLine1",
                    with(japanese(),
                         [](RewriteSettings& s) {
                             s.startLineOn = true;
                             s.startLine = "2";
                         }),
                    kUtf8Mark + "<p>あ</p>\r\n<p>い</p>\r\n",
                    kUtf8Mark + "<TITLE>〜日本</TITLE>\r\n見出し\r\n<p>い</p>\r\n"},
        RewriteCase{"utf8MarkAloneIsAPageWithoutLines", with(allOff(), [](auto& s) { s.titleOn = true; }), kUtf8Mark,
                    kUtf8Mark + "<TITLE>タイトル</TITLE>\r\n"},
        RewriteCase{"asciiTextsGoIntoAnEncodingNotWrittenAsTheyAre",
                    with(allOff(),
                         [](RewriteSettings& s) {
                             // The same kind of page refuses Japanese texts, but ASCII ones are
                             // the same bytes in it. The byte E9 shows that the page's own text is
                             // not converted on the way.
                             s.titleOn = s.insertion1On = true;
                             s.title = "Menu";
                             s.insertion1Line = "2";
                             s.block1 = "<hr>";
                         }),
                    kMetaLatin1 + "\r\n<p>caf\xe9</p>\r\n",
                    "<TITLE>Menu</TITLE>\r\n" + kMetaLatin1 + "\r\n<hr>\r\n<p>caf\xe9</p>\r\n"}),
    [](const auto& info) { return info.param.name; });

// A page that cannot be rewritten with `settings`, and the refusal expected both from the preview
// and from the update.
struct PageRefusalCase {
    std::string name;
    RewriteSettings settings;
    std::string page;
    RewriteRefusal::Kind kind;
    std::string message; ///< before the page's path
};

void PrintTo(const PageRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class PageRefusal : public FileRewriteTest, public testing::WithParamInterface<PageRefusalCase> {};

// Asks for the preview and the update in turn, and both must refuse with the same message. No
// scratch file may exist afterwards, so the encoding has to be settled before the first write.
TEST_P(PageRefusal, leavesThePageAsItWasAndWritesNothing) {
    std::string page = tree_.write("page.html", GetParam().page);
    auto shown = rewrite_.preview(GetParam().settings, page);
    ASSERT_TRUE(std::holds_alternative<RewriteRefusal>(shown));
    EXPECT_EQ(std::get<RewriteRefusal>(shown).message(), GetParam().message + page);
    auto refusal = rewrite(GetParam().settings, page);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, GetParam().kind);
    EXPECT_EQ(refusal->message(), GetParam().message + page);
    expectNoScratchFile();
    EXPECT_EQ(readBytes(page), GetParam().page);
}

// A message names the first character that does not fit: of "한글" only the first is reported. That
// block is refused although insertion 2 is off. The UTF-16 page gives its length of 12 because the
// literal contains zero bytes, at which a plain C string would end; it is refused even with every
// option off.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageRefusal,
    testing::Values(
        PageRefusalCase{"japaneseIntoAnEncodingNotWritten", japanese(), kMetaLatin1 + "\r\n<p>caf\xe9</p>\r\n",
                        RewriteRefusal::Kind::NotEncodable,
                        "TITLEタグの「〜」（U+301C）は、このページの文字コード windows-1252 で書けません："},
        PageRefusalCase{"aBlockOutsideEucJp", with(japanese(), [](auto& s) { s.block2 = "한글"; }),
                        kMetaEucJp + "\r\n<p>\xa4\xa2</p>\r\n", RewriteRefusal::Kind::NotEncodable,
                        "挿入行２の内容の「한」（U+D55C）は、このページの文字コード EUC-JP で書けません："},
        PageRefusalCase{"utf16Mark", allOff(), std::string("\xff\xfe<\0p\0>\0\r\0\n\0", 12),
                        RewriteRefusal::Kind::NotWritten, "文字コード UTF-16LE のページは書き換えられません："},
        PageRefusalCase{"declaredIso2022Jp", japanese(), "<meta charset=\"iso-2022-jp\">\r\nx\r\n",
                        RewriteRefusal::Kind::NotWritten, "文字コード ISO-2022-JP のページは書き換えられません："}),
    [](const auto& info) { return info.param.name; });

TEST_F(FileRewriteTest, theBlockFilesAreWrittenInThePagesEncoding) {
    std::string page = tree_.write("page.html", kMetaEucJp + "\r\n");
    EXPECT_FALSE(rewrite(with(japanese(), [](auto& s) { s.block2 = "〜"; }), page));
    EXPECT_EQ(readBytes(program_.at("dam1.dat")), "\xb8\xab\xbd\xd0\xa4\xb7\r\n");
    EXPECT_EQ(readBytes(program_.at("dam2.dat")), "\xa1\xc1\r\n");
}

TEST_F(FileRewriteTest, aPreviewReadsThePageInItsEncodingWithoutItsMark) {
    std::string page = tree_.write("page.html", kUtf8Mark + "<p>あ</p>\r\n");
    auto preview = rewrite_.preview(japanese(), page);
    ASSERT_TRUE(std::holds_alternative<tekmiro::RewritePreview>(preview));
    const auto& shown = std::get<tekmiro::RewritePreview>(preview);
    ASSERT_EQ(shown.codec->encoding(), text::PageEncoding::Utf8);
    // The bytes of the preview keep the mark, while its texts leave it out. Otherwise the first
    // line compared would begin with an unseen character and never match the expected one.
    const text::TextComparison compared =
        text::compareTexts(shown.beforeText(), shown.afterText(), shown.lineEnd, *shown.codec);
    EXPECT_EQ(compared.before, (std::vector<std::string>{"<p>あ</p>"}));
    EXPECT_EQ(compared.after, (std::vector<std::string>{"<TITLE>〜日本</TITLE>", "<p>あ</p>", "見出し"}));
}

TEST_F(FileRewriteTest, theUpdateOfAPreviewLeavesAPageThatChangedSinceAlone) {
    std::string page = tree_.write("page.html", kTenLines);
    const RewriteSettings settings = startAndInsertion1("", "2");
    auto preview = rewrite_.preview(settings, page);
    ASSERT_TRUE(std::holds_alternative<tekmiro::RewritePreview>(preview));
    // Plays the part of another program that edits the page between preview and update: nine lines
    // now stand where ten were shown.
    tree_.write("page.html", lines(1, 9));
    // The bytes handed over are still those of the ten lines. They no longer match the file, so
    // the update must stop instead of overwriting the other edit.
    auto refusal = rewrite_.rewrite(settings, page, std::get<tekmiro::RewritePreview>(preview).before.bytes());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, RewriteRefusal::Kind::ChangedSinceShown);
    EXPECT_NE(refusal->message().find(page), std::string::npos);
    EXPECT_EQ(readBytes(page), lines(1, 9));
}

TEST_F(FileRewriteTest, aPreviewIsRefusedAsItsUpdateWouldBeAndWritesNothing) {
    std::string page = tree_.write("page.html", kTenLines);
    // 40000 is above 32767, the highest start line allowed. The preview has to find this itself,
    // before a user ever asks for the update.
    auto outOfRange = rewrite_.preview(with(allOff(),
                                            [](RewriteSettings& s) {
                                                s.startLineOn = true;
                                                s.startLine = "40000";
                                            }),
                                       page);
    ASSERT_TRUE(std::holds_alternative<RewriteRefusal>(outOfRange));
    EXPECT_EQ(std::get<RewriteRefusal>(outOfRange).kind, RewriteRefusal::Kind::StartLineOutOfRange);
    auto gone = rewrite_.preview(allOff(), tree_.at("gone.html"));
    ASSERT_TRUE(std::holds_alternative<RewriteRefusal>(gone));
    EXPECT_EQ(std::get<RewriteRefusal>(gone).kind, RewriteRefusal::Kind::FileUnreadable);
    expectNoScratchFile();
    // Looking at a missing page must not create it.
    EXPECT_FALSE(exists(tree_.at("gone.html")));
}

// Both insertions are off, so the page gains only its missing line end, yet both block files are
// made. An empty block counts as one empty line and leaves a bare CR LF in its file.
TEST_F(FileRewriteTest, bothBlockFilesAreWrittenAtEveryUpdate) {
    std::string page = tree_.write("page.html", "x");
    auto settings = with(allOff(), [](RewriteSettings& s) {
        s.block1 = "a\r\nb";
        s.block2 = "";
    });
    EXPECT_FALSE(rewrite(settings, page));
    EXPECT_EQ(readBytes(program_.at("dam1.dat")), "a\r\nb\r\n");
    EXPECT_EQ(readBytes(program_.at("dam2.dat")), "\r\n");
    EXPECT_EQ(readBytes(page), "x\r\n");
}

TEST_F(FileRewriteTest, anLfPageGetsLfAfterEveryLineWhileTheBlockFilesKeepCrLf) {
    std::string page = tree_.write("page.html", "L1\nL2\nL3\nL4");
    auto settings = with(RewriteSettings::initial(), [](RewriteSettings& s) {
        s.insertion1Line = "2";
        s.insertion2Line = "3";
        s.block1 = "x\r\ny";
    });
    EXPECT_FALSE(rewrite(settings, page));
    const std::string lfEnded = "<TITLE>\x83\x5e\x83\x43\x83\x67\x83\x8b</TITLE>\n" +
                                std::string(tekmiro::kInitialBodyTag) + "\nL1\nx\ny\nL2\n" +
                                std::string(tekmiro::kInitialBlock2) + "\nL3\nL4\n";
    EXPECT_EQ(readBytes(page), lfEnded);
    EXPECT_EQ(readBytes(program_.at("sum.html")), lfEnded);
    EXPECT_EQ(readBytes(program_.at("dam1.dat")), "x\r\ny\r\n");
    EXPECT_EQ(readBytes(program_.at("dam2.dat")), kBlock2Line);
}

// Here the page and the scratch file for the new version are the same file. Its lines must have
// been read before the file is emptied for writing, or L1 and L2 would be lost.
TEST_F(FileRewriteTest, theNewVersionScratchFileCanItselfBeRewritten) {
    std::string page = program_.write("sum.html", "L1\r\nL2\r\n");
    EXPECT_FALSE(rewrite(startAndInsertion1("", "2"), page));
    EXPECT_EQ(readBytes(page), "L1\r\nB1\r\nL2\r\n");
}

TEST_F(FileRewriteTest, aStartLineOutsideSixteenBitsWritesNothing) {
    std::string page = tree_.write("page.html", kTenLines);
    // The values lie just outside the range on either side, plus two subtler ones: "32767.5" goes
    // up to the even 32768, and "1e10" is read as an exponent, far above the limit.
    for (const char* text : {"32768", "-32769", "32767.5", "1e10"}) {
        SCOPED_TRACE(text);
        auto refusal = rewrite(startAndInsertion1(text, "5"), page);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind, RewriteRefusal::Kind::StartLineOutOfRange);
        EXPECT_EQ(refusal->message(), "更新開始行には -32768 から 32767 までの数を入力してください");
        expectNoScratchFile();
        EXPECT_EQ(readBytes(page), kTenLines);
    }
}

// Settings with one text that Shift_JIS cannot hold, and the message expected before the page's
// path.
struct EncodingCase {
    std::string name;
    RewriteSettings settings;
    std::string message;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class Unencodable : public FileRewriteTest, public testing::WithParamInterface<EncodingCase> {};

// The page is pure ASCII and declares nothing, so it counts as Shift_JIS, the name in the expected
// messages. The check covers all texts before the first file is touched.
TEST_P(Unencodable, isRefusedBeforeAnythingIsWritten) {
    std::string page = tree_.write("page.html", kTenLines);
    auto refusal = rewrite(GetParam().settings, page);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, RewriteRefusal::Kind::NotEncodable);
    EXPECT_EQ(refusal->message(), GetParam().message + page);
    expectNoScratchFile();
    EXPECT_EQ(readBytes(page), kTenLines);
}

// The offending character need not come first: in "価格¥100" it is the third, and in block 1 it
// stands on the second line. The emoji lies above U+FFFF and is reported as one character, not as
// two halves.
INSTANTIATE_TEST_SUITE_P(
    Cases, Unencodable,
    testing::Values(EncodingCase{"title", with(RewriteSettings::initial(), [](auto& s) { s.title = "価格¥100"; }),
                                 "TITLEタグの「¥」（U+00A5）は、このページの文字コード Shift_JIS で書けません："},
                    EncodingCase{"bodyTag", with(RewriteSettings::initial(), [](auto& s) { s.bodyTag = "<BODY>😀"; }),
                                 "BODYタグの「😀」（U+1F600）は、このページの文字コード Shift_JIS で書けません："},
                    EncodingCase{"block1", with(RewriteSettings::initial(), [](auto& s) { s.block1 = "ok\r\n€"; }),
                                 "挿入行１の内容の「€」（U+20AC）は、このページの文字コード Shift_JIS で書けません："},
                    EncodingCase{"block2EvenWithItsInsertionOff", with(allOff(), [](auto& s) { s.block2 = "™"; }),
                                 "挿入行２の内容の「™」（U+2122）は、このページの文字コード Shift_JIS で書けません："}),
    [](const auto& info) { return info.param.name; });

// Unlike a block, a title that is off is written nowhere, so a character that does not fit does no
// harm.
TEST_F(FileRewriteTest, aTitleThatIsOffIsNotChecked) {
    std::string page = tree_.write("page.html", "x");
    EXPECT_FALSE(rewrite(with(allOff(), [](auto& s) { s.title = "¥"; }), page));
}

// The message carries the path and then the cause in brackets. Neither the page nor sum.html may
// appear, so the page has to be read before the new version is started.
TEST_F(FileRewriteTest, aFileThatIsGoneIsNamedAndNothingIsWrittenInItsPlace) {
    std::string page = tree_.at("gone.html");
    auto refusal = rewrite(RewriteSettings::initial(), page);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, RewriteRefusal::Kind::FileUnreadable);
    EXPECT_EQ(refusal->message(), "ファイルを読み込めません：" + page + "（見つかりません）");
    EXPECT_FALSE(exists(page));
    EXPECT_FALSE(exists(program_.at("sum.html")));
}

TEST_F(FileRewriteTest, aScratchFileThatCannotBeWrittenIsNamedAndTheFileKept) {
    std::string page = tree_.write("page.html", kTenLines);
    for (const char* name : {"dam1.dat", "dam2.dat", "sum.html"}) {
        SCOPED_TRACE(name);
        // A fresh folder for each name, hiding the fixture's members. Only one scratch file is
        // blocked at a time, and the message must name that one.
        TempFolder program;
        // A folder under the scratch file's name makes opening it for writing fail, even for root.
        program.folder(name);
        tekmiro::FileRewrite rewrite(tekmiro::ScratchFiles::in(files::ProgramFolder(program.path())));
        auto refusal = rewrite.rewrite(RewriteSettings::initial(), page);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind, RewriteRefusal::Kind::ScratchNotWritable);
        EXPECT_EQ(refusal->message(), "作業ファイルに書き込めません：" + program.at(name) + "（フォルダです）");
        EXPECT_EQ(readBytes(page), kTenLines);
    }
}

TEST_F(FileRewriteTest, filesThatCannotBeReadOrReplacedAreNamedAndKept) {
    // Root may read and write whatever the permission bits say, so the test has to act as an
    // ordinary user, and only root can change to one.
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    std::string unreadable = tree_.write("a/unreadable.html", kTenLines);
    std::string readOnly = tree_.write("b/readonly.html", kTenLines);
    giveToNobody(program_.path());
    giveToNobody(tree_.path());
    chmod(unreadable.c_str(), 0);
    // This page can be read, so its new version can be built; the refusal must come from the step
    // that replaces it. The other page fails earlier, at reading.
    chmod(readOnly.c_str(), 0444);
    // The callback reports through a number: 1 when the unreadable page was not refused as
    // expected, 2 when the read-only one was not, and 0 when both were.
    int result = runAsNobody([&] {
        auto cannotRead = rewrite(RewriteSettings::initial(), unreadable);
        auto cannotReplace = rewrite(RewriteSettings::initial(), readOnly);
        if (!cannotRead || cannotRead->kind != RewriteRefusal::Kind::FileUnreadable ||
            cannotRead->message() != "ファイルを読み込めません：" + unreadable + "（アクセスが許可されていません）")
            return 1;
        if (!cannotReplace || cannotReplace->kind != RewriteRefusal::Kind::FileNotReplaced ||
            cannotReplace->message() != "ファイルを更新できません：" + readOnly + "（アクセスが許可されていません）")
            return 2;
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readBytes(readOnly), kTenLines);
    chmod(unreadable.c_str(), 0600);
    EXPECT_EQ(readBytes(unreadable), kTenLines);
}

TEST(FileRewriteOnAFullDisk, isNamedWithItsCauseAndLeavesThePageWhole) {
    // The page's own disk fills first, then the disk of the scratch files.
    auto pages = SmallFileSystem::mount(64 * 1024);
    // Two separate file systems, so that one can be full while the other still has room and the
    // failing step is known.
    auto program = SmallFileSystem::mount(64 * 1024);
    if (!pages || !program)
        GTEST_SKIP() << "this machine does not allow mounting a small file system";
    std::string page = pages->folder().write("page.html", kTenLines);
    // Written after the page, and as large as what is still free, so it takes the remaining room.
    pages->folder().write("filler.bin", std::string(pages->freeBytes(), 'x'));
    tekmiro::FileRewrite rewrite(tekmiro::ScratchFiles::in(files::ProgramFolder(program->folder().path())));
    auto refusal = rewrite.rewrite(RewriteSettings::initial(), page);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message(), "ファイルを更新できません：" + page + "（ディスクの空きが足りません）");
    // The page must keep its old lines, not a shortened new version.
    EXPECT_EQ(readBytes(page), kTenLines);

    // Scratch files that exist keep their room when written again, so they go first.
    for (const char* name : {"dam1.dat", "dam2.dat", "sum.html"})
        std::remove(program->folder().at(name).c_str());
    // The free room is measured again here, after the scratch files of the first attempt are gone.
    program->folder().write("filler.bin", std::string(program->freeBytes(), 'x'));
    // Gives the page's disk its room back, so the second refusal can come only from the scratch
    // files.
    std::remove(pages->folder().at("filler.bin").c_str());
    refusal = rewrite.rewrite(RewriteSettings::initial(), page);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, RewriteRefusal::Kind::ScratchNotWritable);
    // Which of the scratch files fails first is left open; only the kind and the cause are
    // checked.
    EXPECT_NE(refusal->message().find("（ディスクの空きが足りません）"), std::string::npos) << refusal->message();
    EXPECT_EQ(readBytes(page), kTenLines);
}

} // namespace
