/*
 * Drives the main window and the windows it opens through clicks, keys and focus changes, then
 * checks what the controls show, what the store holds and which bytes the pages have. Each test
 * starts from the world set up in init(): a program folder, a page tree, a store and scripted
 * dialogs. Answers for dialogs are queued before the click that asks for them, and the messages
 * shown are read back afterwards. Lists, folder rows and pages are mostly written first, then the
 * window is opened and a list picked, because picking is what loads a list from the store.
 */
#include "SorvaneWindowFixture.h"

#include "support/HeldFolder.h"
#include "support/KeyboardAndNames.h"
#include "support/Screenshots.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "support/WindowTestWorld.h"

#include "sorvane/Form1.h"
#include "sorvane/Form3.h"
#include "sorvane/Form4.h"
#include "sorvane/PreviewWindow.h"

#include "platform/Dialogs.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace testing_support;
using sorvane::Form1;
using Shown = ScriptedDialogs::Shown;

namespace {

// Sends the event straight to the control, so its handler has run when this returns. Neither an
// active window nor real keyboard focus is needed, unlike in the tests that call activate().
void loseFocus(QWidget* control) {
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(control, &event);
}

/// The end message of a run with these pages updated, up to date or without a block, and named.
Shown done(int updated, int untouched, int named) {
    // Both forms of the message end with these two counts, so they are built once and put in last.
    const QString others = QStringLiteral("すでに最新かブロックのないページ：%1 件、更新できなかったページ：%2 件")
                               .arg(untouched)
                               .arg(named);
    // A count of zero picks the form without a number. For example, done(1, 0, 0) names 1 updated
    // page and then two zero counts, while done(0, 3, 1) says that nothing was updated and puts
    // the 3 and the 1 in brackets.
    return {updated == 0 ? QStringLiteral("更新終了！！\n更新したページはありません（%1）").arg(others)
                         : QStringLiteral("更新終了！！\n更新したページ：%1 件、%2").arg(updated).arg(others),
            QStringLiteral("メッセージ")};
}

// Reads the entries in the order shown, duplicates included, without changing the selection.
std::vector<QString> items(const QComboBox* box) {
    std::vector<QString> texts;
    for (int i = 0; i < box->count(); ++i)
        texts.push_back(box->itemText(i));
    return texts;
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared and calls init() and
// cleanup() around each. The helpers stand in the plain private section so that they are not taken
// for tests.
class MainWindowTest : public QObject, SorvaneWindowFixture {
    Q_OBJECT

private:
    void openWindow() { openMainWindow(); }

    /// Makes the window the active one, so that its controls take the keyboard focus.
    bool activate() {
        // The window system may grant activation some time later, so the result is waited for. It
        // is false when the window did not become active in time, and callers check it before they
        // rely on focus.
        QApplication::setActiveWindow(main_.get());
        return QTest::qWaitForWindowActive(main_.get());
    }

    void storeList(const std::string& name, const std::string& start, const std::string& end,
                   const std::optional<std::string>& content) {
        // The base class has to be named, because this four-argument function hides the one it
        // calls. No folder rows are given here; a test that needs them inserts them into フォルダ
        // itself.
        SorvaneWindowFixture::storeList({name, start, end, content, {}});
    }

    // The column is pasted into the statement, since a placeholder can stand for a value but not
    // for a column name, so pass constants here. The list's name is bound as a value. A list that
    // is not stored gives nullopt, which is how a test shows that a name was not kept.
    std::optional<std::string> storedValue(const char* column, const std::string& name) {
        auto& row =
            world_->store->OpenRecordset(std::string("SELECT ") + column + " FROM リスト WHERE 名称 = ? ;", {name});
        return row.Eof() ? std::nullopt : row.Fields(0);
    }

    // Counts the rows of all lists together, those stored under the empty name included.
    int folderRows() { return world_->store->OpenRecordset("SELECT フォルダ FROM フォルダ ;").RecordCount(); }

    /// A list "site" over the tree's folder site with pages that a run would change, leave, or
    /// name; the window open on it.
    void openOnSiteWithPagesOfEveryKind() {
        // Two blocks in one page, the second with nothing between its codes, so a run has to
        // replace one line and insert another.
        world_->tree.write("site/a.html", "<!-- s -->\r\nold\r\n<!-- e -->\r\nbetween\r\n<!-- s -->\r\n<!-- e -->\r\n");
        // Lone CRs end the lines here. A run writes them as CR LF, so in this page even the lines
        // outside the block change.
        world_->tree.write("site/b.html", "top\r<!-- s -->\rold\r<!-- e -->\r");
        world_->tree.write("site/no block.html", "nothing\r\n");
        // The start code has no end code after it, so a run leaves the page as it is and names it
        // in a message.
        world_->tree.write("site/unterminated.html", "<!-- s -->\r\nno end\r\n");
        openOnSite();
    }

    /// A list "site" over the tree's folder site, the window open on it with the content "新しい".
    void openOnSite() {
        // The list has no content file, so what a run writes comes from the text put into
        // RichTextBox1 below.
        storeList("site", "<!-- s -->", "<!-- e -->", std::nullopt);
        // The row must be stored before the list is picked, since picking reads it into the grid.
        // The path ends in a slash, as the window's own add button stores it, and 含む takes in the
        // sub-folders.
        world_->store->Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;",
                               {"site", world_->tree.path() + "/site/", "含む"});
        openWindow();
        main_->Combo1->setText(QStringLiteral("site"));
        // Set after the list is picked, because picking loads the list's own content into this
        // box.
        main_->RichTextBox1->setText(QStringLiteral("新しい"));
    }

    // Takes the raw bytes of the four pages, so that comparing two of these maps also catches a
    // changed line end or encoding.
    std::map<std::string, std::string> pagesOfSite() {
        std::map<std::string, std::string> pages;
        for (const char* name : {"a.html", "b.html", "no block.html", "unterminated.html"})
            pages[name] = readBytes(world_->tree.at(std::string("site/") + name));
        return pages;
    }

private slots:
    // Runs once before the first test, so that all the windows and screenshots use the program's
    // fonts.
    void initTestCase() { useProgramFonts(); }

    void init() { setUpWorld(); }

    void cleanup() { tearDownWorld(); }

    void startsWithItsControlsWhereTheyBelong() {
        openWindow();
        QCOMPARE(main_->windowTitle(), QStringLiteral("Sorvane Ver1.01"));
        QCOMPARE(main_->size(), QSize(662, 353));
        verifyPlaces(main_.get(), {{"Combo1", {8, 24, 213, 24}},
                                   {"Label3", {8, 325, 177, 17}},
                                   {"Combo3", {184, 321, 89, 20}},
                                   {"Label4", {320, 325, 273, 17}},
                                   {"Command2", {536, 280, 57, 33}},
                                   {"Command5", {464, 288, 65, 25}},
                                   {"Command8", {597, 280, 57, 33}},
                                   {"MSFlexGrid1", {8, 104, 297, 185}},
                                   {"Text3", {416, 52, 177, 18}},
                                   {"ProgressBar1", {8, 296, 449, 17}}});
        QCOMPARE(main_->Label1[5]->text(), QStringLiteral("更新リスト"));
        QCOMPARE(main_->Command5->text(), QStringLiteral("一括更新"));
        QCOMPARE(main_->Command8->text(), QStringLiteral("確認"));
        QVERIFY(main_->Command2->font().bold());
        QVERIFY(!main_->Label2->isVisible());
        QCOMPARE(items(main_->Combo2), (std::vector<QString>{"html", "htm", "txt", "dat"}));
        // The alignment also carries vertical flags, so these are masked off before the
        // comparison.
        QCOMPARE(main_->Text3->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }

    void anEmptyStoreShowsEmptyFieldsAndOneEmptyGridRow() {
        openWindow();
        QCOMPARE(main_->Combo1->count(), 0);
        QVERIFY(main_->Combo1->text().isEmpty());
        QVERIFY(main_->Combo2->currentText().isEmpty());
        QVERIFY(main_->Text1->text().isEmpty() && main_->Text2->text().isEmpty() && main_->Text3->text().isEmpty());
        QVERIFY(main_->RichTextBox1->text().isEmpty());
        auto* grid = main_->MSFlexGrid1;
        // The header counts as a row: with no folders the grid still has the header and one empty
        // row, and that empty row is the current one.
        QCOMPARE(grid->Rows(), 2);
        QCOMPARE(grid->TextMatrix(0, 0), QStringLiteral("フォルダ"));
        QCOMPARE(grid->TextMatrix(0, 1), QStringLiteral("サブフォルダ"));
        QVERIFY(grid->TextMatrix(1, 0).isEmpty() && grid->TextMatrix(1, 1).isEmpty());
        QCOMPARE(grid->Row(), 1);
        saveScreenshot(main_.get(), QStringLiteral("sorvane-main-empty"));
    }

    // The name dialog adds the list to the store and to the choice but does not pick it. The
    // fields keep what they showed until the new list is chosen.
    void aNewListMadeThroughTheNameDialogLoadsAsNew() {
        storeList("old", "S", "E", std::nullopt);
        openWindow();
        // Text typed beforehand makes it visible whether closing the dialog touches the fields.
        main_->Text1->setText(QStringLiteral("still shown"));
        QTest::mouseClick(main_->Command1, Qt::LeftButton);
        auto* dialog = shownWindow<sorvane::Form3>("Form3");
        QVERIFY(dialog != nullptr);
        // The main window stays disabled while the dialog is open and is enabled again when it
        // closes, by its button or by its close box.
        QVERIFY(!main_->isEnabled());
        QCOMPARE(dialog->pos(), main_->pos());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("設定"));
        saveScreenshot(dialog, QStringLiteral("sorvane-name-dialog"));
        dialog->Text1->setText(QStringLiteral("新しいリスト"));
        QTest::mouseClick(dialog->Command1, Qt::LeftButton);
        QVERIFY(main_->isEnabled());
        QCOMPARE(items(main_->Combo1), (std::vector<QString>{"old", "新しいリスト"}));
        QVERIFY(main_->Combo1->text().isEmpty());
        QCOMPARE(main_->Text1->text(), QStringLiteral("still shown"));

        // Picking the new list replaces the old text by the defaults of a new one: the type html
        // and empty codes, content and file path.
        QVERIFY(main_->Combo1->setText(QStringLiteral("新しいリスト")));
        QCOMPARE(main_->Combo2->currentText(), QStringLiteral("html"));
        QVERIFY(main_->Text1->text().isEmpty() && main_->Text2->text().isEmpty());
        QVERIFY(main_->Text3->text().isEmpty() && main_->RichTextBox1->text().isEmpty());
        QCOMPARE(main_->MSFlexGrid1->Rows(), 2);
        // The second heading changes once a list is loaded. Before that it reads サブフォルダ, as the
        // test of the empty store shows.
        QCOMPARE(main_->MSFlexGrid1->TextMatrix(0, 1), QStringLiteral("サブフォルダチェック可否"));
    }

    void theNameDialogRefusesAnEmptyNameAndItsCloseBoxStoresNothing() {
        openWindow();
        QTest::mouseClick(main_->Command1, Qt::LeftButton);
        auto* dialog = shownWindow<sorvane::Form3>("Form3");
        QTest::mouseClick(dialog->Command1, Qt::LeftButton);
        // The refusal has an empty title, unlike the messages of the main window, which are titled
        // メッセージ.
        QCOMPARE(world_->dialogs.messages,
                 (std::vector<Shown>{{QStringLiteral("リスト名称を設定してください"), QString()}}));
        // A refused name leaves the dialog open for another try, so the main window must still be
        // disabled.
        QVERIFY(dialog->isVisible());
        QVERIFY(!main_->isEnabled());
        dialog->close();
        QVERIFY(main_->isEnabled());
        QCOMPARE(main_->Combo1->count(), 0);

        QTest::mouseClick(main_->Command1, Qt::LeftButton);
        dialog = shownWindow<sorvane::Form3>("Form3");
        // Three spaces are not an empty name: they are stored untrimmed, and the lookup below
        // needs the same three spaces to find the list.
        QTest::keyClicks(dialog->Text1, QStringLiteral("   "));
        QTest::mouseClick(dialog->Command1, Qt::LeftButton);
        QCOMPARE(storedValue("フラグ", "   "), std::optional<std::string>("html"));
    }

    void pickingAListLoadsItsContentFileEachLineFollowedByABreak() {
        // The last line has no break in the file. The box gets one after it all the same, so the 7
        // characters of a, b and c with two breaks become 9.
        std::string content = world_->program.write("content.txt", "a\r\nb\r\nc");
        storeList("with content", "S", "E", content);
        openWindow();
        main_->Combo1->setText(QStringLiteral("with content"));
        QCOMPARE(main_->RichTextBox1->text(), QStringLiteral("a\r\nb\r\nc\r\n"));
        QCOMPARE(main_->Text3->text(), QString::fromStdString(content));
        QVERIFY(world_->dialogs.messages.empty());
    }

    void aListWhoseContentFileIsMissingSaysSoAndItsUpdateWritesNothing() {
        const std::string old = "<!-- s -->\r\nold\r\n<!-- e -->\r\n";
        std::string page = world_->tree.write("site/page.html", old);
        // This list is picked first so that the box holds text. If loading the missing file left
        // that text in place, an update would write one list's content into another list's pages.
        storeList("with content", "<!-- s -->", "<!-- e -->", world_->program.write("content.txt", "a\r\n"));
        const std::string gone = world_->program.at("deleted.txt");
        storeList("content gone", "<!-- s -->", "<!-- e -->", gone);
        world_->store->Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;",
                               {"content gone", world_->tree.path() + "/site/", "含む"});
        openWindow();
        main_->Combo1->setText(QStringLiteral("with content"));
        main_->Combo1->setText(QStringLiteral("content gone"));
        QCOMPARE(main_->Text3->text(), QString::fromStdString(gone));
        QCOMPARE(main_->RichTextBox1->text(), QString());
        const QString missing =
            QStringLiteral(
                "更新内容のファイル %1 が見つかりません。\n「>」ボタンで更新内容のファイルを選び直してください。")
                .arg(QString::fromStdString(gone));
        // Picking the list reports the missing file once. The messages are then cleared, so that
        // the update's own report can be counted alone.
        QCOMPARE(world_->dialogs.messages, (std::vector<Shown>{{missing, QStringLiteral("メッセージ")}}));

        world_->dialogs.messages.clear();
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        QCOMPARE(world_->dialogs.messages.size(), 1u);
        // Only the start is compared, because the update may add its own words after the shared
        // text.
        QVERIFY(world_->dialogs.messages[0].text.startsWith(missing));
        QCOMPARE(readBytes(page), old);
    }

    void aListWhoseContentFileCannotBeReadEmptiesTheBoxAndItsUpdateAndPreviewWriteNothing() {
        const std::string old = "<!-- s -->\r\nold\r\n<!-- e -->\r\n";
        std::string page = world_->tree.write("site/page.html", old);
        storeList("with content", "<!-- s -->", "<!-- e -->", world_->program.write("content.txt", "theirs\r\n"));
        // A named pipe is there but holds no content to read; permission bits would not stop root.
        const std::string pipe = world_->program.at("pipe.txt");
        // Opening a pipe for reading normally waits until something opens it for writing. The kind
        // of file therefore has to be noticed first, or picking the list would hang.
        QCOMPARE(mkfifo(pipe.c_str(), 0600), 0);
        storeList("unreadable", "<!-- s -->", "<!-- e -->", pipe);
        world_->store->Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;",
                               {"unreadable", world_->tree.path() + "/site/", "含む"});
        openWindow();
        main_->Combo1->setText(QStringLiteral("with content"));
        QCOMPARE(main_->RichTextBox1->text(), QStringLiteral("theirs\r\n"));
        // Label4 shows the encoding of the content file that was read. It is filled here so that
        // the check after the next pick proves it gets emptied.
        QVERIFY(!main_->Label4->text().isEmpty());
        main_->Combo1->setText(QStringLiteral("unreadable"));
        QCOMPARE(main_->Text3->text(), QString::fromStdString(pipe));
        QCOMPARE(main_->RichTextBox1->text(), QString());
        QVERIFY(main_->Label4->text().isEmpty());
        const QString cannotRead =
            QStringLiteral("更新内容のファイル %1 を読み込めません（通常のファイルではありません）。")
                .arg(QString::fromStdString(pipe));
        // The update and the preview refuse with the same words: the message shown on picking,
        // followed by a line saying that no file was updated.
        const Shown refused{cannotRead + QStringLiteral("\nどのファイルも更新していません。"),
                            QStringLiteral("メッセージ")};
        QCOMPARE(world_->dialogs.messages, (std::vector<Shown>{{cannotRead, QStringLiteral("メッセージ")}}));

        world_->dialogs.messages.clear();
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        QCOMPARE(world_->dialogs.messages, std::vector<Shown>{refused});
        QCOMPARE(readBytes(page), old);

        world_->dialogs.messages.clear();
        QTest::mouseClick(main_->Command8, Qt::LeftButton);
        QCOMPARE(world_->dialogs.messages, std::vector<Shown>{refused});
        // The preview meets the refusal while it prepares its list, so it must not stay open, and
        // the main window must be usable again.
        QVERIFY(shownWindow<sorvane::PreviewWindow>("PreviewWindow") == nullptr);
        QVERIFY(main_->isEnabled());

        // What the user types into the box is content of its own, which runs.
        world_->dialogs.messages.clear();
        main_->RichTextBox1->setText(QStringLiteral("typed"));
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        // The list still names the pipe, yet the typed text is used in its place and the one page
        // counts as updated.
        QCOMPARE(world_->dialogs.messages, std::vector<Shown>{done(1, 0, 0)});
        QCOMPARE(readBytes(page), std::string("<!-- s -->\r\ntyped\r\n<!-- e -->\r\n"));
    }

    // Combo3 holds the encoding for pages that declare none, and Label4 names the one found in the
    // content file. They are separate: here the content is UTF-8 while the pages still default to
    // Shift_JIS.
    void theListsEncodingForUndeclaredPagesIsShownKeptAndUsedByItsUpdate() {
        const std::string old = "<!-- s -->\r\nold\r\n<!-- e -->\r\n";
        std::string page = world_->tree.write("site/page.html", old);
        storeList("plain", "<!-- s -->", "<!-- e -->", std::nullopt);
        // The three bytes are 新 in UTF-8, with no line break after them.
        storeList("utf8", "<!-- s -->", "<!-- e -->", world_->program.write("content.txt", "\xE6\x96\xB0"));
        world_->store->Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;",
                               {"utf8", world_->tree.path() + "/site/", "含む"});
        openWindow();
        QCOMPARE(items(main_->Combo3), (std::vector<QString>{"Shift_JIS", "UTF-8", "EUC-JP"}));
        main_->Combo1->setText(QStringLiteral("utf8"));
        QCOMPARE(main_->Combo3->currentText(), QStringLiteral("Shift_JIS"));
        QCOMPARE(main_->Label4->text(), QStringLiteral("更新内容のファイルの文字コード: UTF-8"));
        main_->Combo3->setCurrentIndex(1);
        // Changing the index from code does not send activated(), which Qt keeps for a choice made
        // by the user, so the signal is sent by hand to have the choice stored.
        emit main_->Combo3->activated(1);
        // Going to another list and back makes the box load again from the store, which proves
        // that the choice was saved for utf8 and did not spread to plain.
        main_->Combo1->setText(QStringLiteral("plain"));
        QCOMPARE(main_->Combo3->currentText(), QStringLiteral("Shift_JIS"));
        QVERIFY(main_->Label4->text().isEmpty());
        main_->Combo1->setText(QStringLiteral("utf8"));
        QCOMPARE(main_->Combo3->currentText(), QStringLiteral("UTF-8"));
        saveScreenshot(main_.get(), QStringLiteral("sorvane-main-encodings"));

        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        // The character is written as UTF-8, as chosen for the list. The empty line comes from two
        // breaks: the box added one after 新 on loading, and the run ends the content with another.
        QCOMPARE(readBytes(page), std::string("<!-- s -->\r\n新\r\n\r\n<!-- e -->\r\n"));
    }

    // The same name is set twice with a change in the store between. The second call must load
    // again and not be skipped because the text is unchanged.
    void settingTheListFromCodeReloadsItFromTheStore() {
        storeList("list", "S", "E", std::nullopt);
        openWindow();
        main_->Combo1->setText(QStringLiteral("list"));
        world_->store->Execute("UPDATE リスト SET 開始 = ? WHERE 名称 = ? ;", {"changed", "list"});
        main_->Combo1->setText(QStringLiteral("list"));
        QCOMPARE(main_->Text1->text(), QStringLiteral("changed"));
    }

    // An emptied start code is not saved, so S stays in the store, while a new end code is. The
    // file type has no such rule and may be stored empty.
    void leavingAFieldSavesItUnlessACodeWasEmptied() {
        storeList("list", "S", "E", std::nullopt);
        openWindow();
        main_->Combo1->setText(QStringLiteral("list"));
        main_->Text1->clear();
        loseFocus(main_->Text1);
        QCOMPARE(storedValue("開始", "list"), std::optional<std::string>("S"));
        main_->Text2->setText(QStringLiteral("new end"));
        loseFocus(main_->Text2);
        QCOMPARE(storedValue("終了", "list"), std::optional<std::string>("new end"));
        main_->Combo2->setEditText(QString());
        loseFocus(main_->Combo2);
        QCOMPARE(storedValue("フラグ", "list"), std::optional<std::string>(""));
        // Picking the list again brings the stored S back into the field that was left empty.
        main_->Combo1->setText(QStringLiteral("list"));
        QCOMPARE(main_->Text1->text(), QStringLiteral("S"));
    }

    // Leaving a field saves it to the chosen list. With none chosen the text has nowhere to go,
    // and the one stored list must keep its S.
    void withNoListChosenNothingIsSaved() {
        storeList("list", "S", "E", std::nullopt);
        openWindow();
        main_->Text1->setText(QStringLiteral("typed"));
        loseFocus(main_->Text1);
        QCOMPARE(storedValue("開始", "list"), std::optional<std::string>("S"));
    }

    void choosingTheContentFileStoresItAndACancelChangesNothing() {
        std::string content = world_->program.write("c.txt", "x");
        std::string other = world_->program.write("other.txt", "y");
        storeList("list", "S", "E", std::nullopt);
        storeList("another", "S", "E", other);
        openWindow();
        main_->Combo1->setText(QStringLiteral("list"));
        // The first choice accepts a file and the second, nullopt, stands for a cancel. They are
        // used up in the order of the two clicks on Command3.
        world_->dialogs.files = {QString::fromStdString(content), std::nullopt};
        QTest::mouseClick(main_->Command3, Qt::LeftButton);
        QCOMPARE(storedValue("コンテンツ", "list"), std::optional<std::string>(content));
        QCOMPARE(main_->RichTextBox1->text(), QStringLiteral("x\r\n"));
        // The file accepted before belongs to the first list: a cancel must not give it to this one.
        main_->Combo1->setText(QStringLiteral("another"));
        QTest::mouseClick(main_->Command3, Qt::LeftButton);
        // The dialog starts from the file accepted last, c.txt, although the list now shown uses
        // other.txt. That is why the checks below make sure the start point is not taken as the
        // answer.
        QCOMPARE(world_->dialogs.fileStartPoints.back(), QString::fromStdString(content));
        QCOMPARE(storedValue("コンテンツ", "another"), std::optional<std::string>(other));
        QCOMPARE(main_->Text3->text(), QString::fromStdString(other));
        QCOMPARE(main_->RichTextBox1->text(), QStringLiteral("y\r\n"));
    }

    // The order is Text3, RichTextBox1, Text2, and it is walked in both directions. The final
    // check on the text proves that Tab moved the focus and put no character into the box.
    void tabMovesThroughTheContentBoxWithoutTypingATab() {
        storeList("list", "S", "E", std::nullopt);
        openWindow();
        main_->Combo1->setText(QStringLiteral("list"));
        QVERIFY(activate());
        main_->RichTextBox1->setFocus();
        QTest::keyClick(main_->RichTextBox1, Qt::Key_Tab);
        QVERIFY(main_->Text2->hasFocus());
        QTest::keyClick(main_->Text2, Qt::Key_Backtab);
        QVERIFY(main_->RichTextBox1->hasFocus());
        QTest::keyClick(main_->RichTextBox1, Qt::Key_Backtab);
        QVERIFY(main_->Text3->hasFocus());
        QCOMPARE(main_->RichTextBox1->text(), QString());
    }

    void theArrowKeysMoveTheRowThatDeleteActsOnAndTabLeavesTheGrid() {
        storeList("list", "S", "E", std::nullopt);
        for (const char* folder : {"/srv/a/", "/srv/b/", "/srv/c/"})
            world_->store->Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;",
                                   {"list", folder, "含む"});
        openWindow();
        main_->Combo1->setText(QStringLiteral("list"));
        auto* grid = main_->MSFlexGrid1;
        // Cell rectangles are given in the coordinates of the viewport, so the click goes there
        // and not to the grid itself. Model row 0 is the first folder, which Row() counts as 1
        // because of the header.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
        QTest::keyClick(grid, Qt::Key_Down);
        // One step down from row 1 reaches row 2, so the keys must move the same row that a click
        // sets.
        QCOMPARE(grid->Row(), 2);
        world_->dialogs.answers = {true};
        QTest::mouseClick(main_->Command7, Qt::LeftButton);
        auto& rows = world_->store->OpenRecordset("SELECT フォルダ FROM フォルダ ORDER BY フォルダ ;");
        QCOMPARE(rows.RecordCount(), 2);
        // Two of the three folders are left and /srv/a/ is still there, so delete did not act on
        // the row that was clicked first.
        QCOMPARE(rows.text(0), std::string("/srv/a/"));

        QVERIFY(activate());
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(main_->Text1->hasFocus());
    }

    // The field has real focus here and loseFocus() is not called, so the save must come from
    // closing the window itself. Without an active window the field would not hold the focus.
    void closingTheWindowSavesTheFieldBeingEdited() {
        storeList("list", "S", "E", std::nullopt);
        openWindow();
        main_->Combo1->setText(QStringLiteral("list"));
        QVERIFY(activate());
        main_->Text1->setFocus();
        main_->Text1->setText(QStringLiteral("typed, then closed"));
        main_->close();
        QCOMPARE(storedValue("開始", "list"), std::optional<std::string>("typed, then closed"));
    }

    void deletingAListAsksFirstAndLeavesTheFieldsShowing() {
        storeList("abc", "S", "E", std::nullopt);
        world_->store->Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;", {"abc", "/srv/", "含む"});
        openWindow();
        main_->Combo1->setText(QStringLiteral("abc"));
        // The first click is answered with no and must leave the list in place; the second is
        // answered with yes.
        world_->dialogs.answers = {false, true};
        QTest::mouseClick(main_->Command4, Qt::LeftButton);
        QCOMPARE(world_->dialogs.questions.back(),
                 (Shown{QStringLiteral("abc を削除しますか？"), QStringLiteral("メッセージ")}));
        QCOMPARE(main_->Combo1->count(), 1);
        QTest::mouseClick(main_->Command4, Qt::LeftButton);
        QCOMPARE(main_->Combo1->count(), 0);
        QVERIFY(main_->Combo1->text().isEmpty());
        // The fields and the grid go on showing the deleted list although its row and its folder
        // rows are gone from the store.
        QCOMPARE(main_->Text1->text(), QStringLiteral("S"));
        QCOMPARE(main_->MSFlexGrid1->TextMatrix(1, 0), QStringLiteral("/srv/"));
        QCOMPARE(main_->MSFlexGrid1->Row(), 1);
        QCOMPARE(folderRows(), 0);
        QTest::mouseClick(main_->Command4, Qt::LeftButton); // nothing chosen: no question
    }

    // Lists are loaded by name, so choosing the second of two equal names still loads the first
    // one. Folder rows are tied to the name as well, so those of both lists appear together.
    void twoListsOfOneNameLoadTheFirstAndShowTheFoldersOfBoth() {
        storeList("dup", "first", "E", std::nullopt);
        world_->store->Execute("INSERT INTO リスト (名称,フラグ,開始) VALUES(?,'txt','second') ;", {"dup"});
        world_->store->Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;", {"dup", "/a/", "含む"});
        world_->store->Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;",
                               {"dup", "/b/", "含まない"});
        openWindow();
        QCOMPARE(items(main_->Combo1), (std::vector<QString>{"dup", "dup"}));
        main_->Combo1->setCurrentIndex(1);
        // The signal is sent by hand, since setting the index from code does not count as a choice
        // by the user.
        emit main_->Combo1->activated(1);
        QCOMPARE(main_->Text1->text(), QStringLiteral("first"));
        // The header and the two folders, /a/ and /b/, make three rows.
        QCOMPARE(main_->MSFlexGrid1->Rows(), 3);
    }

    void foldersAreAddedWithTheirWordAndDeletedByPath() {
        storeList("list", "S", "E", std::nullopt);
        openWindow();
        main_->Combo1->setText(QStringLiteral("list"));
        // Four choices for four clicks: the same folder twice, the root, and a cancel.
        world_->dialogs.folders = {QStringLiteral("/srv/web"), QStringLiteral("/srv/web"), QStringLiteral("/"),
                                   std::nullopt};
        // There are three answers for four clicks, because the cancelled choice is not followed by
        // the question about sub-folders.
        world_->dialogs.answers = {true, false, true};
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(main_->Command6, Qt::LeftButton);
        QCOMPARE(world_->dialogs.questions[0],
                 (Shown{QStringLiteral("サブフォルダ内のファイルについても対象としますか？"),
                        QStringLiteral("メッセージ")}));
        auto* grid = main_->MSFlexGrid1;
        // The header and three folders. The duplicate path is stored again with its own word, and
        // the cancel added nothing.
        QCOMPARE(grid->Rows(), 4);
        QCOMPARE(grid->TextMatrix(1, 0), QStringLiteral("/srv/web/"));
        QCOMPARE(grid->TextMatrix(1, 1), QStringLiteral("含む"));
        QCOMPARE(grid->TextMatrix(2, 1), QStringLiteral("含まない"));
        // A slash is added to whatever path was chosen, so the root becomes two slashes.
        QCOMPARE(grid->TextMatrix(3, 0), QStringLiteral("//"));
        saveScreenshot(main_.get(), QStringLiteral("sorvane-main-folders"));

        // Model row 1 is grid row 2, the second of the two rows for /srv/web/.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
        QCOMPARE(grid->Row(), 2);
        world_->dialogs.answers = {true};
        QTest::mouseClick(main_->Command7, Qt::LeftButton);
        QCOMPARE(world_->dialogs.questions.back(),
                 (Shown{QStringLiteral("指定したフォルダを削除しますか"), QStringLiteral("メッセージ")}));
        // Deleting goes by path, so both rows of /srv/web/ leave together and the grid drops from
        // 4 rows to 2: the header and the root.
        QCOMPARE(grid->Rows(), 2);
        QCOMPARE(grid->TextMatrix(1, 0), QStringLiteral("//"));
        QCOMPARE(grid->Row(), 1);
    }

    // Adding works without a chosen list and stores the row under the empty name. Deleting without
    // one does nothing and asks nothing, so the row is still counted afterwards.
    void withNoListChosenAddStoresUnderTheEmptyNameAndDeleteAsksNothing() {
        openWindow();
        world_->dialogs.folders = {QStringLiteral("/srv")};
        world_->dialogs.answers = {false};
        QTest::mouseClick(main_->Command6, Qt::LeftButton);
        QCOMPARE(main_->MSFlexGrid1->TextMatrix(1, 0), QStringLiteral("/srv/"));
        QTest::mouseClick(main_->Command7, Qt::LeftButton);
        QCOMPARE(folderRows(), 1);
        QCOMPARE(world_->store->OpenRecordset("SELECT 名称 FROM フォルダ ;").text(0), "");
    }

    void updateShowsTheRunsOwnMessagesAndTheEndMessageOnlyAfterAFullRun() {
        world_->tree.write("site/good.html", "<!-- s -->\r\nold\r\n<!-- e -->\r\n");
        world_->tree.write("site/broken.html", "<!-- s -->\r\nno end\r\n");
        storeList("site", "<!-- s -->", "<!-- e -->", std::nullopt);
        world_->store->Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;",
                               {"site", world_->tree.path() + "/site/", "含む"});
        storeList("no codes", "", "", std::nullopt);
        // This list has codes but no folder rows, so its run finds no target files.
        storeList("nothing", "<!-- s -->", "<!-- e -->", std::nullopt);
        openWindow();

        main_->Combo1->setText(QStringLiteral("no codes"));
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        main_->Combo1->setText(QStringLiteral("nothing"));
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        // Each of the two runs stops with one message of its own, and neither is followed by the
        // end message.
        QCOMPARE(world_->dialogs.messages,
                 (std::vector<Shown>{{QStringLiteral("更新開始コードもしくは更新終了コードが入力されていません。"),
                                      QStringLiteral("メッセージ")},
                                     {QStringLiteral("更新対象ファイルがありません"), QStringLiteral("メッセージ")}}));

        world_->dialogs.messages.clear();
        main_->Combo1->setText(QStringLiteral("site"));
        // The box is given a plain LF. The page uses CR LF, and the written lines must follow the
        // page.
        main_->RichTextBox1->setText(QStringLiteral("typed\nhere"));
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        // A full run with a page left over shows two messages in this order: first the pages that
        // could not be updated, then the counts.
        QCOMPARE(world_->dialogs.messages.size(), 2u);
        QVERIFY(world_->dialogs.messages[0].text.contains(QString::fromStdString(world_->tree.at("site/broken.html"))));
        QCOMPARE(world_->dialogs.messages[1], done(1, 0, 1));
        QCOMPARE(readBytes(world_->tree.at("site/good.html")), "<!-- s -->\r\ntyped\r\nhere\r\n<!-- e -->\r\n");
        // Both files of the folder count as progress, the broken one too, so the bar ends full at
        // 2 of 2.
        QCOMPARE(main_->ProgressBar1->maximum(), 2);
        QCOMPARE(main_->ProgressBar1->value(), 2);
        saveScreenshot(main_.get(), QStringLiteral("sorvane-main-after-update"));
    }

    void updateWhileAnotherOperationHoldsTheProgramFolderChangesNothing() {
        const std::string old = "<!-- s -->\r\nold\r\n<!-- e -->\r\n";
        std::string page = world_->tree.write("site/page.html", old);
        storeList("site", "<!-- s -->", "<!-- e -->", std::nullopt);
        world_->store->Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;",
                               {"site", world_->tree.path() + "/site/", "含む"});
        openWindow();
        main_->Combo1->setText(QStringLiteral("site"));
        {
            // The hold lasts until the end of the inner block. The click has to fall inside it,
            // and the later update relies on its being released.
            auto other = holdProgramFolder(world_->programFolder);
            QTest::mouseClick(main_->Command2, Qt::LeftButton);
        }
        QCOMPARE(world_->dialogs.messages.size(), 1u);
        QVERIFY(world_->dialogs.messages[0].text.startsWith(QStringLiteral("別の処理が実行中です")));
        QCOMPARE(readBytes(page), old);

        world_->dialogs.messages.clear();
        // The same click now succeeds, which shows that the refusal left nothing locked or half
        // done.
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        QCOMPARE(world_->dialogs.messages.back(), done(1, 0, 0));
        QVERIFY(readBytes(page) != old);
    }

    void previewShowsAUtf8PageDecodedFromUtf8() {
        // The page declares its own encoding, and that has to win over the list's Shift_JIS
        // default, or the Japanese text would be shown wrongly decoded.
        world_->tree.write("site/utf8.html", "<meta charset=\"utf-8\">\n<p>日本語</p>\n<!-- s -->\nold\n<!-- e -->\n");
        openOnSite();
        QTest::mouseClick(main_->Command8, Qt::LeftButton);
        auto* preview = shownWindow<sorvane::PreviewWindow>("PreviewWindow");
        QVERIFY(preview != nullptr);
        // The boxes join lines with LF and do not show the break that ends the last line. The page
        // keeps its LF line ends, so no line-end marks appear on either side.
        QCOMPARE(preview->comparison->beforeBox()->toPlainText(),
                 QStringLiteral("<meta charset=\"utf-8\">\n<p>日本語</p>\n<!-- s -->\nold\n<!-- e -->"));
        QCOMPARE(preview->comparison->afterBox()->toPlainText(),
                 QStringLiteral("<meta charset=\"utf-8\">\n<p>日本語</p>\n<!-- s -->\n新しい\n<!-- e -->"));
        QTest::mouseClick(preview->closeButton, Qt::LeftButton);
    }

    void previewListsThePagesThatWouldChangeAndShowsTheChosenOneSideBySide() {
        openOnSiteWithPagesOfEveryKind();
        // The bytes are taken before the preview opens and compared after it closes, to show that
        // previewing writes nothing.
        const auto before = pagesOfSite();
        QTest::mouseClick(main_->Command8, Qt::LeftButton);
        auto* preview = shownWindow<sorvane::PreviewWindow>("PreviewWindow");
        QVERIFY(preview != nullptr);
        QCOMPARE(preview->pos(), main_->pos());
        QVERIFY(!main_->isEnabled());
        // Two of the four pages would change. The page without a block is left out, and the
        // unterminated one goes to the other list.
        QCOMPARE(preview->pageList->rowCount(), 2);
        QCOMPARE(preview->pageList->item(0, 0)->text(), QString::fromStdString(world_->tree.at("site/a.html")));
        // The second column is the number of blocks to be replaced in the page: 2 in a.html and 1
        // in b.html.
        QCOMPARE(preview->pageList->item(0, 1)->text(), QStringLiteral("2"));
        QCOMPARE(preview->pageList->item(1, 0)->text(), QString::fromStdString(world_->tree.at("site/b.html")));
        QCOMPARE(preview->pageList->item(1, 1)->text(), QStringLiteral("1"));
        QCOMPARE(preview->unterminatedList->count(), 1);
        // The whole path is in the tooltip; the list may shorten it in its middle.
        QVERIFY(preview->unterminatedList->item(0)->toolTip().startsWith(
            QString::fromStdString(world_->tree.at("site/unterminated.html"))));
        // Progress counts all four files looked at, not just the two that would change.
        QCOMPARE(preview->progressBar->maximum(), 4);
        QCOMPARE(preview->progressBar->value(), 4);
        QCOMPARE(preview->comparison->beforeBox()->font(), main_->RichTextBox1->font());

        // The first page is shown at once: its two blocks, the lines around them kept.
        QCOMPARE(preview->comparison->beforeBox()->toPlainText(),
                 QStringLiteral("<!-- s -->\nold\n<!-- e -->\nbetween\n<!-- s -->\n\n<!-- e -->"));
        QCOMPARE(preview->comparison->afterBox()->toPlainText(),
                 QStringLiteral("<!-- s -->\n新しい\n<!-- e -->\nbetween\n<!-- s -->\n新しい\n<!-- e -->"));
        // Rows count from 0 in the texts above: row 1 is the old line and row 5 the empty second
        // block. The left side has a blank row there, so the rows after it stay level with the
        // right side.
        QCOMPARE(preview->comparison->changedRows(), (std::vector<int>{1, 5}));
        saveScreenshot(preview, QStringLiteral("sorvane-preview"));

        // A page whose CRs become CR LF shows every line end, on both sides.
        preview->pageList->selectRow(1);
        QCOMPARE(preview->comparison->beforeBox()->toPlainText(),
                 QStringLiteral("top␍\n<!-- s -->␍\nold␍\n<!-- e -->␍"));
        QCOMPARE(preview->comparison->afterBox()->toPlainText(),
                 QStringLiteral("top␍␊\n<!-- s -->␍␊\n新しい␍␊\n<!-- e -->␍␊"));
        // The words change in row 2 alone, but all four rows get a new line end, so all four are
        // marked.
        QCOMPARE(preview->comparison->changedRows(), (std::vector<int>{0, 1, 2, 3}));

        QTest::mouseClick(preview->closeButton, Qt::LeftButton);
        QVERIFY(main_->isEnabled());
        QCOMPARE(pagesOfSite(), before);
        // A preview must not leave this file in the program folder either.
        QVERIFY(!exists(world_->programFolder.file("dam.dat")));
        QVERIFY(world_->dialogs.messages.empty());
    }

    void previewCountsThePagesThatWouldChangeAndThoseAlreadyUpToDate() {
        world_->tree.write("site/a.html", "<!-- s -->\nold\n<!-- e -->\n");
        // The block already holds the very text the run would write, so the page counts as up to
        // date and not as one to change.
        world_->tree.write("site/up-to-date.html", "<!-- s -->\n新しい\n<!-- e -->\n");
        openOnSite();
        QTest::mouseClick(main_->Command8, Qt::LeftButton);
        auto* preview = shownWindow<sorvane::PreviewWindow>("PreviewWindow");
        QVERIFY(preview != nullptr);
        QCOMPARE(preview->pageList->rowCount(), 1);
        QCOMPARE(preview->pageList->item(0, 0)->toolTip(), QString::fromStdString(world_->tree.at("site/a.html")));
        QCOMPARE(preview->pagesCaption->text(), QStringLiteral("更新されるページ（1 件）"));
        // Pages that are up to date are not listed by path. They share one line with their number
        // in the same list that names unterminated pages.
        QCOMPARE(preview->unterminatedList->count(), 1);
        QCOMPARE(preview->unterminatedList->item(0)->text(), QStringLiteral("すでに最新のページ 1 件は書き換えません"));
        QTest::mouseClick(preview->closeButton, Qt::LeftButton);
    }

    // The preview's update button closes the preview and then runs the main window's own update,
    // so the messages and the written bytes must be those of a click on Command2.
    void previewsUpdateIsTheMainWindowsUpdate() {
        openOnSiteWithPagesOfEveryKind();
        QTest::mouseClick(main_->Command8, Qt::LeftButton);
        auto* preview = shownWindow<sorvane::PreviewWindow>("PreviewWindow");
        QVERIFY(preview != nullptr);
        QTest::mouseClick(preview->updateButton, Qt::LeftButton);
        QVERIFY(main_->isEnabled());
        QVERIFY(shownWindow<sorvane::PreviewWindow>("PreviewWindow") == nullptr);
        QCOMPARE(world_->dialogs.messages.size(), 2u);
        QVERIFY(world_->dialogs.messages[0].text.contains(
            QString::fromStdString(world_->tree.at("site/unterminated.html"))));
        // The counts are a.html and b.html updated, the page without a block untouched, and the
        // unterminated page named.
        QCOMPARE(world_->dialogs.messages[1], done(2, 1, 1));
        // The page declares no encoding, so 新しい is written in the list's default Shift_JIS as
        // three pairs of bytes. The lone CRs have become CR LF, outside the block as well.
        QCOMPARE(readBytes(world_->tree.at("site/b.html")),
                 "top\r\n<!-- s -->\r\n\x90\x56\x82\xb5\x82\xa2\r\n<!-- e -->\r\n");
    }

    // The preview makes the same checks as an update, so a list without codes gives the same
    // single message and leaves no preview open.
    void previewOfARunThatWouldRefuseShowsTheRefusalAndCloses() {
        storeList("no codes", "", "", std::nullopt);
        openWindow();
        main_->Combo1->setText(QStringLiteral("no codes"));
        QTest::mouseClick(main_->Command8, Qt::LeftButton);
        QCOMPARE(world_->dialogs.messages,
                 (std::vector<Shown>{{QStringLiteral("更新開始コードもしくは更新終了コードが入力されていません。"),
                                      QStringLiteral("メッセージ")}}));
        QVERIFY(shownWindow<sorvane::PreviewWindow>("PreviewWindow") == nullptr);
        QVERIFY(main_->isEnabled());
    }

    void everyWindowNamesEachControlForAScreenReader() {
        openOnSiteWithPagesOfEveryKind();
        // A failing check returns from the lambda and not from the test, so the windows after it
        // are still looked at.
        auto verifyNamed = [](QWidget* window) {
            const QStringList unnamed = unnamedControls(window);
            QVERIFY2(unnamed.isEmpty(), qPrintable(window->objectName() + ": " + unnamed.join(QStringLiteral("; "))));
        };
        verifyNamed(main_.get());
        QCOMPARE(main_->Command3->accessibleName(), QStringLiteral("更新内容のファイルを選ぶ"));
        QCOMPARE(main_->Combo2->accessibleName(), QStringLiteral("ファイルタイプ"));

        QTest::mouseClick(main_->Command8, Qt::LeftButton);
        auto* preview = shownWindow<sorvane::PreviewWindow>("PreviewWindow");
        QVERIFY(preview != nullptr);
        verifyNamed(preview);
        // Each window is closed before the next button is clicked, because the main window is
        // disabled while one of them is open.
        preview->close();

        QTest::mouseClick(main_->Command5, Qt::LeftButton);
        auto* batch = shownWindow<sorvane::Form4>("Form4");
        QVERIFY(batch != nullptr);
        verifyNamed(batch);
        batch->close();

        QTest::mouseClick(main_->Command1, Qt::LeftButton);
        auto* names = shownWindow<sorvane::Form3>("Form3");
        QVERIFY(names != nullptr);
        verifyNamed(names);
        names->close();
    }

    void tabGoesThroughEveryButtonOfTheMainWindowAndLeavesTheGrid() {
        openOnSite();
        // Twenty presses of Tab from Combo1 must be enough to reach all the buttons. Raise the
        // number when controls are added to the window.
        const auto stops = focusAfterTabs(main_.get(), main_->Combo1, 20);
        QVERIFY(!stops.empty());
        QVERIFY2(trappedIn(main_->Combo1, stops).isEmpty(), qPrintable(trappedIn(main_->Combo1, stops)));
        for (QPushButton* button : main_->findChildren<QPushButton*>())
            QVERIFY2(std::find(stops.begin(), stops.end(), button) != stops.end(), qPrintable(button->objectName()));
        // Down the list's column first, then the fields beside it.
        auto at = [&stops](QWidget* control) { return std::find(stops.begin(), stops.end(), control) - stops.begin(); };
        QVERIFY(at(main_->Command6) < at(main_->MSFlexGrid1));
        QVERIFY(at(main_->MSFlexGrid1) < at(main_->Text1));
        QVERIFY(at(main_->Text2) < at(main_->Command2));
    }

    // By default a Qt button outside a dialog answers to Space and not to Return, so this key
    // needs handling of its own. The focus and the active window are real here because the key
    // goes to the focused button.
    void enterOnAFocusedButtonPressesIt() {
        openOnSite();
        QVERIFY(activate());
        main_->Command9->setFocus();
        QTest::keyClick(main_->Command9, Qt::Key_Return);
        // The window is looked up by its object name and as a plain QWidget, since its type is not
        // included here.
        QWidget* history = shownWindow<QWidget>("HistoryWindow");
        QVERIFY(history != nullptr);
        QVERIFY(!main_->isEnabled());
        QTest::keyClick(history, Qt::Key_Escape);
        QVERIFY(main_->isEnabled());
    }

    // For each of the three windows the test first walks its Tab stops and then presses Escape,
    // which must close it, enable the main window again and carry out nothing.
    void escapeClosesThePreviewTheBatchWindowAndTheNameDialogAsTheirCloseWould() {
        openOnSiteWithPagesOfEveryKind();
        const auto before = pagesOfSite();
        QTest::mouseClick(main_->Command8, Qt::LeftButton);
        auto* preview = shownWindow<sorvane::PreviewWindow>("PreviewWindow");
        QVERIFY(preview != nullptr);
        // Tab leaves the list of pages and reaches 更新 and 閉じる.
        const auto stops = focusAfterTabs(preview, preview->pageList, 7);
        QVERIFY2(trappedIn(preview->pageList, stops).isEmpty(), qPrintable(trappedIn(preview->pageList, stops)));
        for (QPushButton* button : {preview->updateButton, preview->closeButton})
            QVERIFY(std::find(stops.begin(), stops.end(), button) != stops.end());
        QTest::keyClick(preview, Qt::Key_Escape);
        QVERIFY(shownWindow<sorvane::PreviewWindow>("PreviewWindow") == nullptr);
        QVERIFY(main_->isEnabled());
        // Escape must act as 閉じる and not as 更新, so the pages have to be unchanged.
        QCOMPARE(pagesOfSite(), before);

        QTest::mouseClick(main_->Command5, Qt::LeftButton);
        auto* batch = shownWindow<sorvane::Form4>("Form4");
        QVERIFY(batch != nullptr);
        const auto batchStops = focusAfterTabs(batch, batch->Combo1, 7);
        QVERIFY2(trappedIn(batch->Combo1, batchStops).isEmpty(), qPrintable(trappedIn(batch->Combo1, batchStops)));
        for (QPushButton* button : {batch->Command1, batch->Command4, batch->Command2})
            QVERIFY(std::find(batchStops.begin(), batchStops.end(), button) != batchStops.end());
        QTest::keyClick(batch, Qt::Key_Escape);
        QVERIFY(shownWindow<sorvane::Form4>("Form4") == nullptr);
        QVERIFY(main_->isEnabled());

        QTest::mouseClick(main_->Command1, Qt::LeftButton);
        auto* names = shownWindow<sorvane::Form3>("Form3");
        QVERIFY(names != nullptr);
        const auto nameStops = focusAfterTabs(names, names->Text1, 2);
        QVERIFY(std::find(nameStops.begin(), nameStops.end(), names->Command1) != nameStops.end());
        // The name is typed but not confirmed, so that the lookup below can prove that Escape did
        // not store it.
        names->Text1->setText(QStringLiteral("not kept"));
        QTest::keyClick(names, Qt::Key_Escape);
        QVERIFY(shownWindow<sorvane::Form3>("Form3") == nullptr);
        QVERIFY(main_->isEnabled());
        QCOMPARE(storedValue("名称", "not kept"), std::nullopt);
        QVERIFY(world_->dialogs.messages.empty());
    }

    void theEndMessageCountsThePagesAndARunThatUpdatedNothingSaysSo() {
        openOnSiteWithPagesOfEveryKind();
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        QCOMPARE(world_->dialogs.messages.back(), done(2, 1, 1));
        // The scripted dialogs record messages without showing a box. A real one is built from the
        // recorded text and title for the screenshot.
        auto box = platform::makeMessageBox(nullptr, world_->dialogs.messages.back().text,
                                            world_->dialogs.messages.back().title, QMessageBox::Ok);
        box->show();
        saveScreenshot(box.get(), QStringLiteral("sorvane-end-message"));

        world_->dialogs.messages.clear();
        // With their blocks gone, both pages join the one that never had a block. This makes 3
        // untouched, while the unterminated page is still named.
        for (const char* name : {"a.html", "b.html"})
            world_->tree.write(std::string("site/") + name, "no block any more\r\n");
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        QCOMPARE(world_->dialogs.messages.back(), done(0, 3, 1));
        // Spells the whole text out once, so that the wording built by done() is itself checked
        // against a literal.
        QCOMPARE(done(0, 3, 1).text,
                 QStringLiteral("更新終了！！\n更新したページはありません（すでに最新かブロックのないページ：3 件、"
                                "更新できなかったページ：1 件）"));
    }

    void aClickOnTheWindowDuringARunIsRefusedNotKeptForLater() {
        openOnSiteWithPagesOfEveryKind();
        // A click on 履歴 that comes in while the run works must not wait and open the history
        // once the run is over. (The tip that says so is looked at in the platform's tests.)
        const QPointF inside(5, 5);
        // A posted event waits in the queue, and Qt deletes it after delivery, which is why it is
        // made with new. A click needs both the press and the release that follows.
        QCoreApplication::postEvent(main_->Command9, new QMouseEvent(QEvent::MouseButtonPress, inside, inside, inside,
                                                                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(main_->Command9, new QMouseEvent(QEvent::MouseButtonRelease, inside, inside, inside,
                                                                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        // click() runs the update at once from this call, so the two posted events are still
        // waiting when the run starts.
        main_->Command2->click();
        QCOMPARE(world_->dialogs.messages.back(), done(2, 1, 1));
        // Delivers whatever is still queued. If the click had been kept for later, the history
        // would open at this point.
        QCoreApplication::processEvents();
        QVERIFY(shownWindow<QWidget>("HistoryWindow") == nullptr);
        QVERIFY(main_->isEnabled());
    }

    // The codes are typed in but no list is picked, so the message must be about the list,
    // although the fields a run needs look filled.
    void updateWithNoListChosenSaysToChooseOne() {
        std::string page = world_->tree.write("site/page.html", "<!-- s -->\r\nold\r\n<!-- e -->\r\n");
        openWindow();
        main_->Text1->setText(QStringLiteral("<!-- s -->"));
        main_->Text2->setText(QStringLiteral("<!-- e -->"));
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        QCOMPARE(world_->dialogs.messages,
                 (std::vector<Shown>{{QStringLiteral("更新リストが選ばれていません。\n"
                                                     "「更新リスト」から更新するリストを選んでください。"),
                                      QStringLiteral("メッセージ")}}));
        QCOMPARE(readBytes(page), std::string("<!-- s -->\r\nold\r\n<!-- e -->\r\n"));
        // A refused run must not begin a history either, so the entry is absent from the program
        // folder.
        QVERIFY(!exists(world_->programFolder.file("history")));
    }

    void aFolderRowThatDoesNotExistIsNamedAsAFolder() {
        world_->tree.write("site/page.html", "<!-- s -->\r\nold\r\n<!-- e -->\r\n");
        world_->tree.write("site/open.html", "<!-- s -->\r\nno end\r\n");
        openOnSite();
        const std::string gone = world_->tree.path() + "/gone/";
        // The row is added after the window has loaded the list, so the list is picked again below
        // to read it.
        world_->store->Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;", {"site", gone, "含む"});
        main_->Combo1->setText(QStringLiteral("site"));
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        QCOMPARE(world_->dialogs.messages.size(), 2u);
        const QString named = world_->dialogs.messages[0].text;
        QVERIFY2(named.startsWith(QStringLiteral("次のフォルダのファイルは更新していません。")), qPrintable(named));
        QVERIFY2(named.contains(QString::fromStdString(gone) + QStringLiteral("\n　フォルダが見つかりません")),
                 qPrintable(named));
        // The page that was left is told apart from the folder.
        QVERIFY2(named.contains(QStringLiteral("\n\n次のファイルは更新できませんでした。元のまま残っています。\n\n") +
                                QString::fromStdString(world_->tree.at("site/open.html"))),
                 qPrintable(named));
        // The missing folder is named in the message but not counted: the 1 is open.html alone.
        QCOMPARE(world_->dialogs.messages[1], done(1, 0, 1));
    }

    void thePreviewGrowsWithItsListsAndShowsLongPathsWhole() {
        // Two folder names of 70 letters make the path too long for the width of the list, so it
        // has to be shortened.
        const std::string deep = "site/" + std::string(70, 'd') + "/" + std::string(70, 'e');
        world_->tree.write(deep + "/page.html", "<!-- s -->\r\nold\r\n<!-- e -->\r\n");
        world_->tree.write(deep + "/open.html", "<!-- s -->\r\nno end\r\n");
        openOnSite();
        QTest::mouseClick(main_->Command8, Qt::LeftButton);
        auto* preview = shownWindow<sorvane::PreviewWindow>("PreviewWindow");
        QVERIFY(preview != nullptr);
        const QString full = QString::fromStdString(world_->tree.at(deep + "/open.html"));
        // The text is what fits the list, while the tooltip keeps the whole path, so the two are
        // checked separately.
        QListWidgetItem* left = preview->unterminatedList->item(0);
        QVERIFY(left->toolTip().startsWith(full));
        // The path gives way in its middle; the reason after it is whole.
        QVERIFY(!left->text().contains(full));
        QVERIFY(left->text().contains(QStringLiteral("…")));
        QVERIFY(left->text().endsWith(QStringLiteral("更新開始コードの後に更新終了コードがありません")));
        QCOMPARE(preview->pageList->item(0, 0)->toolTip(),
                 QString::fromStdString(world_->tree.at(deep + "/page.html")));

        const QSize first = preview->size();
        const QRect list = preview->pageList->geometry();
        const QRect comparison = preview->comparison->geometry();
        const QRect close = preview->closeButton->geometry();
        // The extra size is shared out. Of the 600 in width the page list takes 200 and the
        // comparison 400; of the 300 in height the comparison takes all and the page list 200.
        preview->resize(first + QSize(600, 300));
        QCOMPARE(preview->pageList->width(), list.width() + 200);
        QCOMPARE(preview->pageList->height(), list.height() + 200);
        QCOMPARE(preview->comparison->width(), comparison.width() + 400);
        QCOMPARE(preview->comparison->height(), comparison.height() + 300);
        // The button keeps its distance from the bottom right corner, so it moves by the full 600
        // and 300.
        QCOMPARE(preview->closeButton->geometry().topLeft(), close.topLeft() + QPoint(600, 300));
        QVERIFY(preview->pageList->geometry().right() < preview->comparison->geometry().left());
        saveScreenshot(preview, QStringLiteral("sorvane-preview-resized"));
        // It never gets smaller than it opened.
        QCOMPARE(preview->minimumSize(), first);
        preview->close();
    }

    void theBatchWindowOpensAtTheMainWindowAndDisablesItUntilClosed() {
        storeList("list", "S", "E", std::nullopt);
        openWindow();
        QTest::mouseClick(main_->Command5, Qt::LeftButton);
        auto* batch = shownWindow<sorvane::Form4>("Form4");
        QVERIFY(batch != nullptr);
        QCOMPARE(batch->pos(), main_->pos());
        QVERIFY(!main_->isEnabled());
        batch->close();
        QVERIFY(main_->isEnabled());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included after the
// class because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
