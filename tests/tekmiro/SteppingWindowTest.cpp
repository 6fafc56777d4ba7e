/*
 * Drives the real stepping window through mouse clicks and key presses, and checks what a user
 * would see along with the bytes left on disk. A test writes pages into a temporary tree, opens
 * the window, chooses that tree through a scripted picker and presses Execute, which puts the
 * first page on display. From there it skips, goes back, updates or confirms. Messages pile up in
 * the scripted dialogs until a test takes them, so a test that wants only the later ones has to
 * empty the list first. The store, dialogs and folders are made anew for a test, and the window
 * must go before them.
 */
#include "support/HeldFolder.h"
#include "support/KeyboardAndNames.h"
#include "support/Screenshots.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "support/WindowTestWorld.h"

#include "tekmiro/Form1.h"
#include "tekmiro/UpdatePreviewWindow.h"

#include "platform/Fonts.h"

#include <QApplication>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace testing_support;
using tekmiro::Form1;
using Shown = ScriptedDialogs::Shown;
using Messages = std::vector<Shown>;

namespace {

// Compared letter for letter with the family of the label's font, so the full-width letters and
// the space must stay as they are.
const QString kGothic = QStringLiteral("ＭＳ Ｐゴシック");
/// The message at the end of a collection of `pages` pages.
Shown collected(int pages) {
    // The second value is the message's title, which is empty here. Whole messages are compared,
    // so collected(3) matches only a text that ends in 3 件 and has no further line, such as the
    // one about links.
    return {QStringLiteral("ファイル収集完了！！\n収集したページ：%1 件").arg(pages), QString()};
}
// Follows the collected message when no page was found, and answers Skip, Back, Update when there
// is no list to work on.
const Shown kNoFiles{QStringLiteral("更新対象ファイルがありません"), QString()};
// Comes when Skip passes the last page, when Back passes the first, and when the last page has
// been updated.
const Shown kFinished{QStringLiteral("更新終了！！"), QString()};

const QString kNumberMark = QStringLiteral(":\u3000");

// タイトル in code page 932, as the initial title writes it.
const std::string kTitleLine = "<TITLE>\x83\x5e\x83\x43\x83\x67\x83\x8b</TITLE>\r\n";
// The line end is a separate, ordinary literal because a raw string would keep \r\n as four
// visible characters.
const std::string kBodyLine =
    R"(<BODY BGCOLOR="#400080" TEXT="#000000" LINK="#0000FF" VLINK="#FF2080" ALINK="#FF0000" LEFTMARGIN=0 TOPMARGIN=0>)"
    "\r\n";
// Both markers carry their line end, as they stand in an updated file. The window's boxes hold the
// same text without it.
const std::string kStartMarker = "<!-- fixed contents start -->\r\n";
const std::string kEndMarker = "<!-- fixed contents end -->\r\n";

// Reads the bytes as UTF-8. Text in code page 932 must not go through here, so those expectations
// are compared as bytes or written out as Japanese literals.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init before and cleanup
// after each test. A slot whose name ends in _data fills the table for its namesake, which then
// runs once per row, with a new world for each row.
class SteppingWindowTest : public QObject {
    Q_OBJECT

private:
    // Declared before the window so that it is destroyed after it, since the window is built on
    // the store and dialogs held here.
    std::unique_ptr<WindowTestWorld> world_;
    std::unique_ptr<Form1> window_;

    // Needs the world that init makes. Most tests write their pages first, but the order matters
    // only for Execute, which is what reads the tree.
    void openWindow() {
        window_ = std::make_unique<Form1>(*world_->store, world_->dialogs, world_->programFolder);
        window_->show();
    }

    /// Chooses `folder` with the picker, as the user would with ">".
    void chooseRoot(const std::string& folder) {
        // The answer has to be queued before the click, because the click itself opens the picker
        // that takes it. An answer left over makes cleanup fail the test.
        world_->dialogs.folders.push_back(q(folder));
        QTest::mouseClick(window_->Command3, Qt::LeftButton);
    }

    /// Chooses the test tree and presses Execute.
    void collectTree() {
        // Leaves the collected message waiting in the dialogs. Tests that go on to check later
        // messages either expect it first or take it away beforehand.
        chooseRoot(world_->tree.path());
        QTest::mouseClick(window_->Command4, Qt::LeftButton);
    }

    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    /// The messages since the last call, which forgets them.
    Messages takeMessages() { return std::exchange(world_->dialogs.messages, {}); }

    QString shownPath() const { return window_->Label3->text(); }
    // Cuts the tree's own path off the front and keeps the slash after it, so a page one.html in
    // folder a comes out as "/a/one.html". The length is counted in bytes, which equals the number
    // of characters as long as the temporary path is plain ASCII. With nothing on display the
    // result is empty.
    QString shownInTree() const { return shownPath().mid(static_cast<int>(world_->tree.path().size())); }

    // The boxes start ticked, so a test about one or two options clears them here and then ticks
    // just those it needs.
    void untickAll() {
        for (QCheckBox* box : window_->Check1)
            box->setChecked(false);
    }

private slots:
    // Runs once, before any window exists, so that the font checks and the screenshots see the
    // program's fonts.
    void initTestCase() { useProgramFonts(); }

    // Replaces the world of the test before, which stays alive after its cleanup until this point.
    void init() { world_ = std::make_unique<WindowTestWorld>(); }

    void cleanup() {
        // The window is released first, while the store it was built on still exists. This also
        // runs after a failed check, and a test that never opened a window does no harm, since
        // resetting an empty pointer does nothing.
        window_.reset();
        world_->store.reset();
        // A scripted answer nobody asked for means a dialog the test expected did not open, so it
        // counts as a failure even if the other checks passed.
        const QString unused = world_->dialogs.unusedAnswers();
        QVERIFY2(unused.isEmpty(), qPrintable(unused));
    }

    void startsWithEveryControlWhereItBelongs() {
        openWindow();
        QCOMPARE(window_->windowTitle(), QStringLiteral("Tekmiro\u3000Ver1.00"));
        QCOMPARE(window_->size(), QSize(585, 377));
        // The numbers are left, top, width and height: Line1 is 217 wide and 1 high, a horizontal
        // rule, while Line10 is 1 wide and 329 high, a vertical one.
        verifyPlaces(window_.get(), {{"Label2", {16, 40, 145, 17}},
                                     {"Command2", {384, 344, 89, 25}},
                                     {"Command5", {288, 344, 89, 25}},
                                     {"Command6", {240, 344, 41, 25}},
                                     {"RichTextBox1", {16, 184, 201, 177}},
                                     {"Text4", {240, 132, 329, 18}},
                                     {"Check1(4)", {240, 248, 89, 17}},
                                     {"Line1", {8, 8, 217, 1}},
                                     {"Line10", {576, 8, 1, 329}}});
        // For these controls only the object name is checked. The name is passed as the failure
        // text, so a missing one is reported by name.
        for (const char* name : {"Label1(0)", "Label1(1)", "Label1(2)",    "Label1(3)",    "Label1(4)", "Label1(5)",
                                 "Label1(6)", "Label3",    "Command1",     "Command3",     "Command4",  "Command5",
                                 "Check1(0)", "Check1(1)", "Check1(2)",    "Check1(3)",    "Text3",     "Text5",
                                 "Text6",     "Text7",     "RichTextBox2", "RichTextBox3", "Line12"})
            QVERIFY2(window_->findChild<QWidget*>(QLatin1String(name)) != nullptr, name);

        const QString captions[] = {"フォルダ指定", "更新ファイル", "行～",      "行の前",
                                    "行の前",       "更新挿入情報", "プレビュー"};
        for (int i = 0; i < 7; ++i)
            QCOMPARE(window_->Label1[i]->text(), captions[i]);
        const QString boxes[] = {"更新開始行", "TITLEタグ", "BODYタグ", "挿入行１", "挿入行２"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(window_->Check1[i]->text(), boxes[i]);
            QVERIFY(window_->Check1[i]->isChecked());
            QCOMPARE(window_->Check1[i]->font().pointSizeF(), 11.25);
        }
        QCOMPARE(window_->Command4->text(), QStringLiteral("実行"));
        QCOMPARE(window_->Command5->text(), QStringLiteral("戻る"));
        QCOMPARE(window_->Command1->text(), QStringLiteral("スキップ"));

        QVERIFY(window_->Label2->text().isEmpty() && window_->Label3->text().isEmpty());
        QVERIFY(window_->RichTextBox1->text().isEmpty());
        // The three number boxes start empty, which has a meaning of its own for an update: the
        // test of the initial settings shows what is written then.
        for (QLineEdit* number : {window_->Text3, window_->Text6, window_->Text7})
            QVERIFY(number->text().isEmpty());
        QCOMPARE(window_->Text5->text(), QStringLiteral("タイトル"));
        // The box holds the tag without a line end, so one is added here to compare it with the
        // line that goes into a file.
        QCOMPARE(window_->Text4->text() + "\r\n", q(kBodyLine));
        // Setting a long text can leave the cursor at its end and scroll the start out of view.
        // Position 0 keeps the beginning of the tag visible.
        QCOMPARE(window_->Text4->cursorPosition(), 0);
        QCOMPARE(window_->RichTextBox2->text(), QStringLiteral("<!-- fixed contents start -->"));
        QCOMPARE(window_->RichTextBox3->text(), QStringLiteral("<!-- fixed contents end -->"));

        QCOMPARE(window_->Label1[0]->font().family(), kGothic);
        QCOMPARE(window_->Label1[0]->font().pointSizeF(), 12.0);
        QCOMPARE(window_->Label3->font().pointSizeF(), 12.0);
        QCOMPARE(window_->RichTextBox2->font().pointSizeF(), 9.0);
        // Paths are aligned to the right so that one too long for its label loses its start and
        // keeps the file name in view.
        for (QLabel* path : {window_->Label2, window_->Label3}) {
            QCOMPARE(path->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
            QCOMPARE(path->palette().color(QPalette::Window), QColor(255, 255, 192));
        }
        QCOMPARE(window_->RichTextBox1->palette().color(QPalette::Base), QColor(255, 255, 192));
        saveScreenshot(window_.get(), QStringLiteral("tekmiro-main-start"));
    }

    void choosingAFolderAppendsOneSlash_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("caption");
        QTest::newRow("folder") << "/srv/web"
                                << "/srv/web/";
        // The slash is added without looking for one already there, so choosing the root folder
        // itself gives two.
        QTest::newRow("root") << "/"
                              << "//";
        QTest::newRow("japanese name with a quote") << "/srv/ホーム'頁"
                                                    << "/srv/ホーム'頁/";
    }

    void choosingAFolderAppendsOneSlash() {
        QFETCH(QString, chosen);
        QFETCH(QString, caption);
        openWindow();
        // An empty answer stands for a cancelled picker. It is tried before any choice, where the
        // label must stay empty, and again after one, where the earlier folder must stay.
        world_->dialogs.folders.push_back(std::nullopt);
        click(window_->Command3);
        QVERIFY(window_->Label2->text().isEmpty());

        world_->dialogs.folders.push_back(chosen);
        click(window_->Command3);
        QCOMPARE(window_->Label2->text(), caption);

        world_->dialogs.folders.push_back(std::nullopt);
        click(window_->Command3);
        QCOMPARE(window_->Label2->text(), caption);
        QVERIFY(world_->dialogs.messages.empty());
    }

    void aFolderThatCannotBeReadIsNamedAndNothingIsOffered() {
        openWindow();
        // This folder is never created. The picker can still return it, as when a folder is
        // deleted after it was chosen.
        chooseRoot(world_->tree.at("gone"));
        click(window_->Command4);
        Messages messages = takeMessages();
        QCOMPARE(messages.size(), std::size_t(3));
        QCOMPARE(messages[0], collected(0));
        // The message names the folder with the slash that was added to it. It comes between the
        // count of 0 and the words about having no files, and no path is put on display.
        QVERIFY(messages[1].text.contains(q(world_->tree.at("gone") + "/")));
        QVERIFY(messages[1].title.isEmpty());
        QCOMPARE(messages[2], kNoFiles);
        QVERIFY(shownPath().isEmpty());
    }

    void aTreeOfHtmAndUpperCaseHtmlKeepsTheDisplay() {
        // This page is collected first so that there is something on display that the second,
        // empty collection could wrongly clear.
        world_->tree.write("kept/page.html", "kept\r\n");
        world_->tree.write("only/a.htm", "a\r\n");
        world_->tree.write("only/B.HTML", "b\r\n");
        world_->tree.write("only/sub/c.Html", "c\r\n");
        openWindow();
        chooseRoot(world_->tree.at("kept"));
        click(window_->Command4);
        QCOMPARE(takeMessages(), Messages{collected(1)});
        const QString preview = window_->RichTextBox1->text();

        chooseRoot(world_->tree.at("only"));
        click(window_->Command4);
        // Only names ending in lower-case .html count: a.htm, B.HTML and sub/c.Html are all left
        // out, which makes the count 0.
        QCOMPARE(takeMessages(), (Messages{collected(0), kNoFiles}));
        QCOMPARE(shownPath(), q(world_->tree.at("kept/page.html")));
        QCOMPARE(window_->RichTextBox1->text(), preview);
        // The folder label has moved on to the new choice while the path and preview still belong
        // to the page from the old one.
        QCOMPARE(window_->Label2->text(), q(world_->tree.at("only") + "/"));

        // Nothing to step through: the moves and Update say so and change nothing.
        for (QPushButton* button : {window_->Command1, window_->Command5, window_->Command2}) {
            click(button);
            QCOMPARE(takeMessages(), Messages{kNoFiles});
            QCOMPARE(shownPath(), q(world_->tree.at("kept/page.html")));
        }
        // Update was pressed with this page still on display. Its bytes must be unchanged, because
        // being shown does not make it part of the current list.
        QCOMPARE(readBytes(world_->tree.at("kept/page.html")), std::string("kept\r\n"));
    }

    // Files directly in a folder come before those in its subfolders, so z.html precedes
    // a/one.html and a/x.html precedes a/b/two.html. Seven files are written and six collected,
    // since skipped.htm has the wrong ending.
    void filesAtEveryDepthAreOfferedInIdOrder() {
        for (const char* name :
             {"top.html", "z.html", "a/one.html", "a/x.html", "a/b/two.html", "a/b/c/three.html", "a/b/c/skipped.htm"})
            world_->tree.write(name, std::string(name) + "\r\n");
        openWindow();
        collectTree();
        // Execute already shows the first file, so five presses of Skip are enough to see six.
        QStringList offered{shownInTree()};
        QCOMPARE(window_->RichTextBox1->text(), QStringLiteral("1") + kNumberMark + QStringLiteral("top.html\r\n"));
        for (int i = 0; i < 5; ++i) {
            click(window_->Command1);
            offered << shownInTree();
        }
        QCOMPARE(takeMessages(), Messages{collected(6)});
        QCOMPARE(offered, (QStringList{"/top.html", "/z.html", "/a/one.html", "/a/x.html", "/a/b/two.html",
                                       "/a/b/c/three.html"}));

        // Reads the table behind the window and strips the tree's path in the same way, so the
        // order on screen is checked against the order of the IDs and not just against the
        // expected list.
        QStringList byId;
        for (auto& rows = world_->store->OpenRecordset("SELECT 名称 FROM データ ORDER BY ID;"); !rows.Eof();
             rows.MoveNext())
            byId << q(rows.text(0)).mid(static_cast<int>(world_->tree.path().size()));
        QCOMPARE(byId, offered);
    }

    // The link's name ends in .html and would pass by name alone. It must not be followed, since
    // an update through it would rewrite a file outside the chosen folder.
    void aLinkAmongThePagesIsPassedOverAndTheCollectedMessageSaysSo() {
        TempFolder outside;
        const std::string secret = outside.write("secret.html", "not a page of this root\r\n");
        world_->tree.write("page.html", "page\r\n");
        QCOMPARE(symlink(secret.c_str(), world_->tree.at("link.html").c_str()), 0);
        openWindow();
        collectTree();
        // The count is 1 because the link is left out of it, and a third line reports the link
        // separately. That line is missing when no link was met, as the other tests' messages
        // show.
        QCOMPARE(
            takeMessages(),
            (Messages{
                {QStringLiteral(
                     "ファイル収集完了！！\n収集したページ：1 件\nシンボリックリンク 1 件はたどらずに飛ばしました。"),
                 QString()}}));
        QCOMPARE(shownInTree(), QStringLiteral("/page.html"));
        QCOMPARE(window_->RichTextBox1->text(), QStringLiteral("1") + kNumberMark + QStringLiteral("page\r\n"));
        // Skip reaches the end at once, which proves that the link did not enter the list as a
        // second page.
        click(window_->Command1);
        QCOMPARE(takeMessages(), Messages{kFinished});
        QCOMPARE(shownInTree(), QStringLiteral("/page.html"));
        QVERIFY(!window_->RichTextBox1->text().contains(QStringLiteral("not a page")));
        QCOMPARE(readBytes(secret), std::string("not a page of this root\r\n"));
    }

    void thePreviewNumbersEachLine_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("three lines") << QByteArray("<HTML>\r\n<HEAD>\r\n</HTML>\r\n")
                                     << QStringList{"1:\u3000<HTML>", "2:\u3000<HEAD>", "3:\u3000</HTML>"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        // A file without any CR ends its lines at LF; in a file with a CR a lone LF stays in its line.
        QTest::newRow("LF only") << QByteArray("a\nb\nc\n") << QStringList{"1:\u3000a", "2:\u3000b", "3:\u3000c"};
        QTest::newRow("LF inside a CR LF file")
            << QByteArray("a\nb\r\nc") << QStringList{"1:\u3000a", "b", "2:\u3000c"};
        QTest::newRow("CR only, no end") << QByteArray("a\rb") << QStringList{"1:\u3000a", "2:\u3000b"};
        QTest::newRow("code page 932") << QByteArray("\x93\xfa\x96\x7b\x8c\xea\r\n") << QStringList{"1:\u3000日本語"};
        // The same characters as in the row before take other bytes here. The page names its
        // encoding, and the preview has to follow it and not code page 932.
        QTest::newRow("UTF-8") << QByteArray("<meta charset=\"utf-8\">\r\n日本語\r\n")
                               << QStringList{"1:\u3000<meta charset=\"utf-8\">", "2:\u3000日本語"};
    }

    void thePreviewNumbersEachLine() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        const std::string path = world_->tree.write("page.html", bytes.toStdString());
        openWindow();
        collectTree();
        QCOMPARE(takeMessages(), Messages{collected(1)});
        QCOMPARE(shownPath(), q(path));
        // The preview ends its last line with CR LF even if the file does not, as for "a\rb". An
        // empty file is the exception and gives no text at all, not a lone line end.
        const QString expected =
            lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        QCOMPARE(window_->RichTextBox1->text(), expected);
        if (QByteArray(QTest::currentDataTag()) == "three lines")
            saveScreenshot(window_.get(), QStringLiteral("tekmiro-main-preview"));
    }

    void aLongPreviewComesOutWholeAndReplacesTheLast() {
        // Far longer than the box shows at once, with two-byte characters throughout.
        std::string bytes;
        // Grows together with the file, one numbered row per line, so the whole text can be
        // compared. A preview cut short, or split inside a two-byte character, would differ.
        QString expected;
        for (int n = 1; n <= 40'000; ++n) {
            bytes += "<TD>\x93\xfa\x96\x7b " + std::to_string(n) + "</TD>\r\n";
            expected += QString::number(n) + kNumberMark + QStringLiteral("<TD>日本 %1</TD>\r\n").arg(n);
        }
        world_->tree.write("1.html", bytes);
        world_->tree.write("2.html", "short\r\n");
        openWindow();
        collectTree();
        QCOMPARE(window_->RichTextBox1->text(), expected);
        saveScreenshot(window_.get(), QStringLiteral("tekmiro-main-long-preview"));
        click(window_->Command1);
        QCOMPARE(window_->RichTextBox1->text(), QStringLiteral("1") + kNumberMark + QStringLiteral("short\r\n"));
        // One press of Back is enough because Skip had not gone past the last page. The long text
        // must come back complete after the short one replaced it.
        click(window_->Command5);
        QCOMPARE(window_->RichTextBox1->text(), expected);
    }

    void skipAndBackStopAtBothEndsAndComeBack() {
        world_->tree.write("1.html", "first\r\n");
        world_->tree.write("2.html", "second\r\n");
        openWindow();
        collectTree();
        QCOMPARE(takeMessages(), Messages{collected(2)});
        const QString firstPreview = window_->RichTextBox1->text();

        // Back from the first page moves to a place before it, with the message and the old
        // display. The second press must stay at that place and not move further away, or more
        // than one Skip would be needed to return.
        for (int i = 0; i < 2; ++i) {
            click(window_->Command5);
            QCOMPARE(takeMessages(), Messages{kFinished});
            QCOMPARE(shownInTree(), QStringLiteral("/1.html"));
            QCOMPARE(window_->RichTextBox1->text(), firstPreview);
        }
        // This Skip only returns from before the start to page 1, so the path stays the same and
        // no message appears. The next one moves on to page 2.
        click(window_->Command1);
        QVERIFY(takeMessages().empty());
        QCOMPARE(shownInTree(), QStringLiteral("/1.html"));

        click(window_->Command1);
        QCOMPARE(shownInTree(), QStringLiteral("/2.html"));
        QCOMPARE(window_->RichTextBox1->text(), QStringLiteral("1") + kNumberMark + QStringLiteral("second\r\n"));
        for (int i = 0; i < 2; ++i) {
            click(window_->Command1);
            QCOMPARE(takeMessages(), Messages{kFinished});
            QCOMPARE(shownInTree(), QStringLiteral("/2.html"));
        }
        saveScreenshot(window_.get(), QStringLiteral("tekmiro-main-past-end"));
        // The same at the other end: the first Back returns from past the end to page 2, and the
        // second reaches page 1.
        click(window_->Command5);
        QVERIFY(takeMessages().empty());
        QCOMPARE(shownInTree(), QStringLiteral("/2.html"));
        click(window_->Command5);
        QCOMPARE(shownInTree(), QStringLiteral("/1.html"));
    }

    void executeWhileSteppingRebuildsTheListFromTheStart() {
        world_->tree.write("b.html", "b\r\n");
        world_->tree.write("c.html", "c\r\n");
        openWindow();
        collectTree();
        click(window_->Command1);
        QCOMPARE(shownInTree(), QStringLiteral("/c.html"));
        // Added while the window stands on the second page. It sorts before the others, so it
        // shows both that the tree is read again and that stepping restarts at the front.
        world_->tree.write("a.html", "a\r\n");
        click(window_->Command4);
        QCOMPARE(takeMessages(), (Messages{collected(2), collected(3)}));
        QCOMPARE(shownInTree(), QStringLiteral("/a.html"));
        QCOMPARE(window_->RichTextBox1->text(), QStringLiteral("1") + kNumberMark + QStringLiteral("a\r\n"));
        click(window_->Command1);
        click(window_->Command1);
        QCOMPARE(shownInTree(), QStringLiteral("/c.html"));
        click(window_->Command1);
        QCOMPARE(takeMessages(), Messages{kFinished});
        // Three rows, not five: the two from the first collection are gone before the three of the
        // second are stored.
        QCOMPARE(world_->store->OpenRecordset("SELECT 名称 FROM データ ;").RecordCount(), 3);
    }

    void aNameWrittenInCodePage932ShowsAsJapanese() {
        // These bytes are not valid UTF-8, so the name can be shown only by reading it as code
        // page 932.
        world_->tree.write("\x83\x79\x81\x5b\x83\x57.html", "<HTML>\r\n"); // ページ.html
        openWindow();
        collectTree();
        QCOMPARE(shownInTree(), QStringLiteral("/ページ.html"));
    }

    void tabMovesThroughTheBlockBoxesWithoutTypingATab() {
        openWindow();
        // A control has the keyboard focus only in an active window, so without this and the wait
        // after it the hasFocus checks would fail whatever Tab does.
        QApplication::setActiveWindow(window_.get());
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        const QString block1 = window_->RichTextBox2->text();
        window_->RichTextBox2->setFocus();
        // A text box that takes several lines would normally insert a tab here. Focus must move on
        // instead, and the comparison at the end shows that nothing was typed.
        QTest::keyClick(window_->RichTextBox2, Qt::Key_Tab);
        QVERIFY(window_->Check1[4]->hasFocus());
        window_->RichTextBox3->setFocus();
        QTest::keyClick(window_->RichTextBox3, Qt::Key_Backtab);
        QVERIFY(window_->Text7->hasFocus());
        QCOMPARE(window_->RichTextBox2->text(), block1);
    }

    void executeAndUpdateWhileAnotherOperationHoldsTheProgramFolderChangeNothing() {
        const std::string old = "<HTML>\r\n<TITLE>old</TITLE>\r\n</HTML>\r\n";
        std::string page = world_->tree.write("1.html", old);
        openWindow();
        chooseRoot(world_->tree.path());
        {
            // The hold lasts until the closing brace, so it covers the click alone and is released
            // before the next collection.
            auto other = holdProgramFolder(world_->programFolder);
            click(window_->Command4);
        }
        Messages shown = takeMessages();
        QCOMPARE(shown.size(), 1u);
        QVERIFY(shown[0].text.startsWith(QStringLiteral("別の処理が実行中です")));
        // No current file means that Execute was refused before it built a list, not after.
        QVERIFY(!window_->stepper().currentFile());

        collectTree();
        takeMessages();
        {
            // The second time a list exists and Update is refused. The page must keep its bytes
            // and stay on display, so that the user can simply press again.
            auto other = holdProgramFolder(world_->programFolder);
            click(window_->Command2);
        }
        shown = takeMessages();
        QCOMPARE(shown.size(), 1u);
        QVERIFY(shown[0].text.startsWith(QStringLiteral("別の処理が実行中です")));
        QCOMPARE(readBytes(page), old);
        QCOMPARE(shownInTree(), QStringLiteral("/1.html"));
    }

    void updateRewritesEachFileInTurnAndKeepsTheLastOnDisplay() {
        world_->tree.write("1.html", "<HTML>\r\n<TITLE>old</TITLE>\r\nbody 1\r\n</HTML>");
        world_->tree.write("2.html", "<HTML>\r\n<TITLE>old</TITLE>\r\nbody 2\r\n</HTML>\r\n");
        // The three files differ in their line ends: CR LF with none at the end, CR LF throughout,
        // and CR alone. All three must come out with CR LF on every line.
        world_->tree.write("3.html", "<HTML>\r<TITLE>old</TITLE>\rbody 3\r</HTML>\r");
        openWindow();
        collectTree();
        window_->Text3->setText(QStringLiteral("3"));
        window_->Text5->setText(QStringLiteral("見出し"));
        window_->Check1[2]->setChecked(false);
        window_->Text6->setText(QStringLiteral("4"));
        window_->Text7->setText(QStringLiteral("*"));
        // Takes the preview of page 3 before anything is written, then steps back to page 1, where
        // updating has to begin. None of these moves passes an end, so no message is added.
        const QString lastPreview = [&] {
            click(window_->Command1);
            click(window_->Command1);
            QString preview = window_->RichTextBox1->text();
            click(window_->Command5);
            click(window_->Command5);
            return preview;
        }();
        QCOMPARE(takeMessages(), Messages{collected(3)});

        click(window_->Command2);
        QCOMPARE(shownInTree(), QStringLiteral("/2.html"));
        QVERIFY(window_->RichTextBox1->text().contains(QStringLiteral("body 2")));
        click(window_->Command2);
        QCOMPARE(shownInTree(), QStringLiteral("/3.html"));
        click(window_->Command2);
        // After the last update there is no next page to show, so the display stays on page 3.
        QCOMPARE(takeMessages(), Messages{kFinished});
        QCOMPARE(shownInTree(), QStringLiteral("/3.html"));
        // The preview is the one from before the update: the page is not read again after it has
        // been rewritten.
        QCOMPARE(window_->RichTextBox1->text(), lastPreview);
        saveScreenshot(window_.get(), QStringLiteral("tekmiro-main-updated"));

        // 見出し in code page 932.
        const std::string title = "<TITLE>\x8c\xa9\x8f\x6f\x82\xb5</TITLE>\r\n";
        for (int n = 1; n <= 3; ++n) {
            const std::string expected =
                title + "body " + std::to_string(n) + "\r\n" + kStartMarker + "</HTML>\r\n" + kEndMarker;
            QCOMPARE(readBytes(world_->tree.at(std::to_string(n) + ".html")), expected);
        }
    }

    void eachOptionComesFromItsOwnControls_data() {
        // The index of the box to clear, or -1 to leave all of them ticked.
        QTest::addColumn<int>("unticked");
        QTest::addColumn<QStringList>("lines");
        const QString title = QStringLiteral("<TITLE>T</TITLE>");
        const QString body = QStringLiteral("<BODY>");
        QTest::newRow("all ticked") << -1 << QStringList{title, body, "L2", "B1", "L3", "L4", "B2"};
        // Without the start line, L1 stays in the file. In the other rows the number 2 removes it,
        // although insertion 1 still counts lines of the original file and goes before L3.
        QTest::newRow("start line off") << 0 << QStringList{title, body, "L1", "L2", "B1", "L3", "L4", "B2"};
        QTest::newRow("title off") << 1 << QStringList{body, "L2", "B1", "L3", "L4", "B2"};
        QTest::newRow("body tag off") << 2 << QStringList{title, "L2", "B1", "L3", "L4", "B2"};
        QTest::newRow("insertion 1 off") << 3 << QStringList{title, body, "L2", "L3", "L4", "B2"};
        QTest::newRow("insertion 2 off") << 4 << QStringList{title, body, "L2", "B1", "L3", "L4"};
    }

    void eachOptionComesFromItsOwnControls() {
        QFETCH(int, unticked);
        QFETCH(QStringList, lines);
        // Four short lines make positions easy to follow: with everything ticked, L1 is dropped,
        // B1 comes before L3 and B2 after L4.
        const std::string path = world_->tree.write("page.html", "L1\r\nL2\r\nL3\r\nL4\r\n");
        openWindow();
        collectTree();
        window_->Text3->setText(QStringLiteral("2"));
        window_->Text5->setText(QStringLiteral("T"));
        window_->Text4->setText(QStringLiteral("<BODY>"));
        window_->Text6->setText(QStringLiteral("3"));
        window_->RichTextBox2->setText(QStringLiteral("B1"));
        window_->Text7->setText(QStringLiteral("*"));
        window_->RichTextBox3->setText(QStringLiteral("B2"));
        if (unticked >= 0)
            window_->Check1[unticked]->setChecked(false);
        click(window_->Command2);
        QCOMPARE(takeMessages(), (Messages{collected(1), kFinished}));
        QCOMPARE(q(readBytes(path)), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }

    void theInitialSettingsWriteTheHeadAndBothMarkersFirst() {
        const std::string path = world_->tree.write("page.html", "<HTML>\r\n</HTML>\r\n");
        openWindow();
        collectTree();
        click(window_->Command2);
        QCOMPARE(readBytes(path), kTitleLine + kBodyLine + kStartMarker + kEndMarker + "<HTML>\r\n</HTML>\r\n");
    }

    void aBlockTypedOnThreeLinesBecomesThreeLinesOfTheFile() {
        const std::string path = world_->tree.write("page.html", "<HTML>\r\n</HTML>\r\n");
        openWindow();
        collectTree();
        untickAll();
        window_->Check1[3]->setChecked(true);
        // Counts lines of the file, so the block goes between <HTML> and </HTML>.
        window_->Text6->setText(QStringLiteral("2"));
        window_->RichTextBox2->clear();
        QTest::keyClicks(window_->RichTextBox2, QStringLiteral("<DIV>"));
        // Return is pressed as a real key, since the point is that a line break typed in the box
        // becomes CR LF in the file.
        QTest::keyClick(window_->RichTextBox2, Qt::Key_Return);
        QTest::keyClicks(window_->RichTextBox2, QStringLiteral("menu"));
        QTest::keyClick(window_->RichTextBox2, Qt::Key_Return);
        QTest::keyClicks(window_->RichTextBox2, QStringLiteral("</DIV>"));
        click(window_->Command2);
        QCOMPARE(readBytes(path), std::string("<HTML>\r\n<DIV>\r\nmenu\r\n</DIV>\r\n</HTML>\r\n"));
        // The block is also kept in the program folder, with a line end after its last line that
        // the box itself does not hold.
        QCOMPARE(readBytes(world_->program.at("dam1.dat")), std::string("<DIV>\r\nmenu\r\n</DIV>\r\n"));
    }

    void executeWithoutAFolderAsksForOne() {
        openWindow();
        click(window_->Command4);
        QCOMPARE(takeMessages(),
                 (Messages{{QStringLiteral("フォルダを指定してください\n「>"
                                           "」ボタンで、ページのあるフォルダを選んでから「実行」を押してください"),
                            QString()}}));
        // Without a folder there is no list either, so these buttons give the usual message about
        // having no files and do not ask for a folder.
        for (QPushButton* button : {window_->Command1, window_->Command5, window_->Command2}) {
            click(button);
            QCOMPARE(takeMessages(), Messages{kNoFiles});
        }
        QVERIFY(shownPath().isEmpty());
    }

    void aFileGoneAfterCollectingIsNamedWithAnEmptyPreview() {
        world_->tree.write("1.html", "one\r\n");
        const std::string gone = world_->tree.write("2.html", "two\r\n");
        openWindow();
        collectTree();
        takeMessages();
        // The list still holds the path, so Skip moves to it. Reading then fails, which gives one
        // message, the path on display and an empty preview instead of the text of page 1.
        std::remove(gone.c_str());
        click(window_->Command1);
        Messages messages = takeMessages();
        QCOMPARE(messages.size(), std::size_t(1));
        QVERIFY(messages[0].text.contains(q(gone)));
        QVERIFY(messages[0].title.isEmpty());
        QCOMPARE(shownPath(), q(gone));
        QVERIFY(window_->RichTextBox1->text().isEmpty());
        saveScreenshot(window_.get(), QStringLiteral("tekmiro-main-file-gone"));
    }

    void confirmShowsTheUpdateSideBySideAndItsUpdateWritesWhatWasShown() {
        const std::string page = world_->tree.write("1.html", "<HTML>\r\n<TITLE>old</TITLE>\r\nbody\r\n");
        world_->tree.write("2.html", "two\r\n");
        openWindow();
        collectTree();
        takeMessages();
        // Only the start line and the title stay in use, which keeps the comparison to three rows.
        untickAll();
        window_->Check1[0]->setChecked(true);
        window_->Text3->setText(QStringLiteral("3"));
        window_->Check1[1]->setChecked(true);
        window_->Text5->setText(QStringLiteral("見出し"));
        click(window_->Command6);
        auto* preview = shownWindow<tekmiro::UpdatePreviewWindow>("UpdatePreviewWindow");
        QVERIFY(preview != nullptr);
        // The main window is disabled while the comparison is open, so the options and the list
        // cannot change under what is being shown.
        QVERIFY(!window_->isEnabled());
        QCOMPARE(preview->pos(), window_->pos());
        QCOMPARE(preview->comparison->beforeBox()->font(), window_->RichTextBox1->font());
        QCOMPARE(preview->comparison->beforeBox()->toPlainText(), QStringLiteral("<HTML>\n<TITLE>old</TITLE>\nbody"));
        QCOMPARE(preview->comparison->afterBox()->toPlainText(), QStringLiteral("<TITLE>見出し</TITLE>\n\nbody"));
        QCOMPARE(preview->comparison->changedRows(), (std::vector<int>{0, 1}));
        QCOMPARE(readBytes(page), std::string("<HTML>\r\n<TITLE>old</TITLE>\r\nbody\r\n"));
        // Showing the comparison must leave no trace: neither the page nor the program folder has
        // been written to yet.
        QVERIFY(!exists(world_->programFolder.file("sum.html")));
        saveScreenshot(preview, QStringLiteral("tekmiro-update-preview"));

        click(preview->updateButton);
        QVERIFY(window_->isEnabled());
        QVERIFY(shownWindow<tekmiro::UpdatePreviewWindow>("UpdatePreviewWindow") == nullptr);
        // The empty row was only there to line up the two sides and does not appear in the file.
        QCOMPARE(readBytes(page), std::string("<TITLE>\x8c\xa9\x8f\x6f\x82\xb5</TITLE>\r\nbody\r\n"));
        // Updating from the comparison moves on to the next page, as the main window's own button
        // does.
        QCOMPARE(shownInTree(), QStringLiteral("/2.html"));
        QVERIFY(takeMessages().empty());
    }

    void bothWindowsAreUsedByKeyboardAndNamedForScreenReaders() {
        const std::string first = world_->tree.write("1.html", "one\r\n");
        world_->tree.write("2.html", "two\r\n");
        openWindow();
        collectTree();
        takeMessages();
        QStringList unnamed = unnamedControls(window_.get());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));

        // Presses Tab 24 times from the folder button and keeps the controls that were reached.
        // Every enabled button must be among them, and focus must be able to leave again.
        const auto stops = focusAfterTabs(window_.get(), window_->Command3, 24);
        QVERIFY2(trappedIn(window_->Command3, stops).isEmpty(), qPrintable(trappedIn(window_->Command3, stops)));
        for (QPushButton* button : window_->findChildren<QPushButton*>()) {
            if (button->isEnabled())
                QVERIFY2(std::find(stops.begin(), stops.end(), button) != stops.end(),
                         qPrintable(button->objectName()));
        }
        // The preview on the left comes before the options on the right.
        auto at = [&stops](QWidget* control) { return std::find(stops.begin(), stops.end(), control) - stops.begin(); };
        // A control that was never reached would get the number of stops as its place, so this
        // holds only if the preview box really was reached.
        QVERIFY(at(window_->RichTextBox1) < at(window_->Text3));

        // Enter on 更新 updates, as a click does.
        window_->Command2->setFocus();
        QTest::keyClick(window_->Command2, Qt::Key_Return);
        QVERIFY(readBytes(first) != "one\r\n");
        QCOMPARE(shownInTree(), QStringLiteral("/2.html"));

        click(window_->Command6);
        auto* preview = shownWindow<tekmiro::UpdatePreviewWindow>("UpdatePreviewWindow");
        QVERIFY(preview != nullptr);
        unnamed = unnamedControls(preview);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
        const auto previewStops = focusAfterTabs(preview, preview->comparison->beforeBox(), 5);
        QVERIFY(trappedIn(preview->comparison->beforeBox(), previewStops).isEmpty());
        QVERIFY(std::find(previewStops.begin(), previewStops.end(), preview->closeButton) != previewStops.end());
        // Escape closes the comparison without updating, so page 2 keeps its bytes and the main
        // window can be used again.
        QTest::keyClick(preview, Qt::Key_Escape);
        QVERIFY(shownWindow<tekmiro::UpdatePreviewWindow>("UpdatePreviewWindow") == nullptr);
        QVERIFY(window_->isEnabled());
        QCOMPARE(readBytes(world_->tree.at("2.html")), std::string("two\r\n"));
        QVERIFY(takeMessages().empty());
    }

    void theUpdatePreviewGrowsAndShortensALongPathInItsMiddle() {
        // Adds 191 characters to the tree's path, too many for the label, while each folder name
        // stays short enough for the file system.
        const std::string deep = std::string(90, 'd') + "/" + std::string(90, 'e') + "/page.html";
        world_->tree.write(deep, "one\r\n");
        openWindow();
        collectTree();
        takeMessages();
        click(window_->Command6);
        auto* preview = shownWindow<tekmiro::UpdatePreviewWindow>("UpdatePreviewWindow");
        QVERIFY(preview != nullptr);
        const QString full = QString::fromStdString(world_->tree.at(deep));
        QCOMPARE(preview->pathLabel->toolTip(), full);
        // The middle is what gets cut, so the file name at the end stays readable. The whole path
        // is in the tool tip.
        QVERIFY(preview->pathLabel->text().contains(QStringLiteral("…")));
        QVERIFY(preview->pathLabel->text().endsWith(QStringLiteral("page.html")));
        const QRect comparison = preview->comparison->geometry();
        preview->resize(preview->size() + QSize(400, 100));
        // The comparison must take up the full 400 by 100 that the window gained.
        QCOMPARE(preview->comparison->size(), comparison.size() + QSize(400, 100));
        click(preview->closeButton);
    }

    void confirmShowsAUtf8PageInItsOwnEncodingAndKeepsItsMark() {
        // Starts with the UTF-8 byte order mark, which is what tells the encoding here, as the
        // page names none itself.
        const std::string page = world_->tree.write("1.html", "\xef\xbb\xbf<p>日本</p>\r\n");
        openWindow();
        collectTree();
        takeMessages();
        untickAll();
        window_->Check1[1]->setChecked(true);
        window_->Text5->setText(QStringLiteral("見出し"));
        click(window_->Command6);
        auto* preview = shownWindow<tekmiro::UpdatePreviewWindow>("UpdatePreviewWindow");
        QVERIFY(preview != nullptr);
        QCOMPARE(preview->comparison->beforeBox()->toPlainText(), QStringLiteral("\n<p>日本</p>"));
        QCOMPARE(preview->comparison->afterBox()->toPlainText(), QStringLiteral("<TITLE>見出し</TITLE>\n<p>日本</p>"));

        click(preview->updateButton);
        QCOMPARE(takeMessages(), Messages{kFinished});
        // The mark must remain the first three bytes, ahead of the inserted title, and the title
        // is written in UTF-8 to match the page, not in code page 932.
        QCOMPARE(readBytes(page), std::string("\xef\xbb\xbf<TITLE>見出し</TITLE>\r\n<p>日本</p>\r\n"));
    }

    void confirmOfAPageChangedSinceWritesNothingAndCloseChangesNothing() {
        const std::string page = world_->tree.write("1.html", "one\r\n");
        openWindow();
        collectTree();
        takeMessages();
        click(window_->Command6);
        auto* preview = shownWindow<tekmiro::UpdatePreviewWindow>("UpdatePreviewWindow");
        QVERIFY(preview != nullptr);
        click(preview->closeButton);
        QVERIFY(window_->isEnabled());
        QCOMPARE(readBytes(page), std::string("one\r\n"));

        click(window_->Command6);
        preview = shownWindow<tekmiro::UpdatePreviewWindow>("UpdatePreviewWindow");
        QVERIFY(preview != nullptr);
        // The page changes on disk while the comparison is open, so what was shown no longer
        // matches the file.
        world_->tree.write("1.html", "changed\r\n");
        click(preview->updateButton);
        Messages messages = takeMessages();
        QCOMPARE(messages.size(), std::size_t(1));
        QVERIFY(messages[0].text.startsWith(QStringLiteral("確認のあとでファイルが変わった")));
        QCOMPARE(readBytes(page), std::string("changed\r\n"));
        // Nothing was written, so the window does not move on and the page can be confirmed again.
        QCOMPARE(shownInTree(), QStringLiteral("/1.html"));
    }

    void aRefusedUpdateKeepsTheFileAndItsPreview() {
        const std::string first = world_->tree.write("1.html", "one\r\n");
        world_->tree.write("2.html", "two\r\n");
        openWindow();
        collectTree();
        takeMessages();
        const QString preview = window_->RichTextBox1->text();
        // Code page 932, in which this page would be written, has no such character. The update is
        // refused as a whole, and the message gives the code point so that the user can find it.
        window_->Text5->setText(QStringLiteral("smile \U0001F600"));
        click(window_->Command2);
        Messages messages = takeMessages();
        QCOMPARE(messages.size(), std::size_t(1));
        QVERIFY(messages[0].text.contains(QStringLiteral("U+1F600")));
        QCOMPARE(readBytes(first), std::string("one\r\n"));
        QCOMPARE(shownInTree(), QStringLiteral("/1.html"));
        QCOMPARE(window_->RichTextBox1->text(), preview);

        // With the character gone the same page is updated at once, which shows that the refusal
        // left the list and the position intact.
        window_->Text5->setText(QStringLiteral("smile"));
        click(window_->Command2);
        QVERIFY(takeMessages().empty());
        QCOMPARE(shownInTree(), QStringLiteral("/2.html"));
    }

    void aStoreThatFailsIsAMessage() {
        world_->tree.write("1.html", "one\r\n");
        openWindow();
        // Dropped after the window has opened, so the failure first shows itself when Execute uses
        // the table.
        world_->store->Execute("DROP TABLE データ ;");
        collectTree();
        Messages messages = takeMessages();
        // One message only: neither the collected count nor the words about having no files may
        // follow the failure.
        QCOMPARE(messages.size(), std::size_t(1));
        QVERIFY(messages[0].text.startsWith(QStringLiteral("データベースを読み書きできません")));
        QVERIFY(messages[0].title.isEmpty());
        QVERIFY(window_->isVisible());
        // The window lives on after the failure with an empty list, and its buttons answer as they
        // do before any collection.
        click(window_->Command1);
        QCOMPARE(takeMessages(), Messages{kNoFiles});
    }

    void aLongPathShowsItsEnd() {
        const std::string path =
            world_->tree.write("a-rather-long-folder-name/another-long-folder/index-page.html", "x\r\n");
        openWindow();
        collectTree();
        QCOMPARE(shownPath(), q(path));
        // The label holds the full path, but only its end fits, so the tool tip is where the user
        // can read the start.
        QCOMPARE(window_->Label3->toolTip(), q(path));
        saveScreenshot(window_.get(), QStringLiteral("tekmiro-main-long-path"));
    }
};

// Supplies main with the QApplication that widgets need. The include after it brings in the
// generated code for the class, necessary because Q_OBJECT is used in a source file and not in a
// header.
QTEST_MAIN(SteppingWindowTest)
#include "SteppingWindowTest.moc"
