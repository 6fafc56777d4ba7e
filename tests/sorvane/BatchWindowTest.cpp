/*
 * Drives the batch window with mouse clicks and scripted dialogs, and checks grid marks, stored
 * rows, messages and page bytes. Tests store their lists and batches first, then open the window
 * from the main window, choose a batch or click cells, and start the run with runBatch(), which
 * expects the window to close. The store, folders and dialog records live in world_, set up anew
 * for each test. Two tests repeat a batch through runCommandLine and expect the same pages as from
 * the window.
 */
#include "SorvaneWindowFixture.h"

#include "support/Screenshots.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "support/WindowTestWorld.h"

#include "sorvane/CommandLine.h"
#include "sorvane/Form1.h"
#include "sorvane/Form3.h"
#include "sorvane/Form4.h"

#include "platform/Fonts.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <sstream>

using namespace testing_support;
using sorvane::Form1;
using sorvane::Form4;
using Shown = ScriptedDialogs::Shown;

namespace {

// A page that is nothing but one block, so a run that reaches it replaces the "old" line between
// the markers.
const std::string kBlock = "<!-- s -->\r\nold\r\n<!-- e -->\r\n";

} // namespace

// Qt Test runs the private slots as tests in order of declaration, apart from initTestCase, init,
// cleanup and the _data slot, which it calls around them. QObject has to stay the first base, as
// moc requires.
class BatchWindowTest : public QObject, SorvaneWindowFixture {
    Q_OBJECT

private:
    /// A list over the tree's folder `folder`, whose content file holds `content`.
    void storeList(const std::string& name, const std::string& folder, const std::string& content,
                   const std::string& start = "<!-- s -->") {
        // The content file is named after the list, so two lists of one name share a file and the
        // later call overwrites it. An empty `start` makes a list that refuses to run.
        SorvaneWindowFixture::storeList(
            {name, start, "<!-- e -->", world_->program.write(name + ".txt", content), {world_->tree.folder(folder)}});
    }

    // A batch is one row in 一括 plus one row in 組 for each member, whose フォルダ column holds the
    // list's name. Nothing here checks that such a list exists, so tests can store members that
    // are gone.
    void storeBatch(const std::string& batch, const std::vector<std::string>& members) {
        world_->store->Execute("INSERT INTO 一括 (名称,フラグ) VALUES(?,'html') ;", {batch});
        for (const std::string& member : members)
            world_->store->Execute("INSERT INTO 組 (名称,フォルダ) VALUES(?,?) ;", {batch, member});
    }

    // Counts rows instead of asking whether one exists, because the same pair can be stored more
    // than once.
    int memberships(const std::string& batch, const std::string& list) {
        return world_->store->OpenRecordset("SELECT フォルダ FROM 組 WHERE 名称 = ? AND フォルダ = ? ;", {batch, list})
            .RecordCount();
    }

    Form4* openBatchWindow() {
        openMainWindow();
        QTest::mouseClick(main_->Command5, Qt::LeftButton);
        return shownWindow<Form4>("Form4");
    }

    // Grid rows count the header as row 0, while the model leaves it out, so grid row 1 is model
    // row 0. The click has to go to the viewport, which is the widget that receives a view's mouse
    // events.
    static void clickCell(Form4* window, int row, int col) {
        auto* grid = window->MSFlexGrid1;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row - 1, col)).center());
    }

    // Gives one entry for each row below the header, 1 if its colour cell is marked. Reading a
    // colour moves the grid's current cell, so a test that checks Row() or Col() must do so before
    // it calls this.
    static std::vector<int> marks(Form4* window) {
        std::vector<int> colours;
        auto* grid = window->MSFlexGrid1;
        for (int row = 1; row < grid->Rows(); ++row) {
            grid->setRow(row);
            grid->setCol(0);
            colours.push_back(grid->CellBackColor() == Form4::kMarked ? 1 : 0);
        }
        return colours;
    }

    // A failed QVERIFY in a helper returns from the helper only; the test that called it carries
    // on.
    void chooseBatch(Form4* window, const QString& name) { QVERIFY(window->Combo1->setText(name)); }

    // Starts the run and checks that it closed the window, gave the main window back and ended
    // with the closing message. The window is gone afterwards, so callers may use their pointer
    // for comparison only.
    void runBatch(Form4* window) {
        QTest::mouseClick(window->Command2, Qt::LeftButton);
        QVERIFY(shownWindow<Form4>("Form4") == nullptr);
        QVERIFY(main_->isEnabled());
        // The page counts follow the line break and differ between tests, so only the first line
        // is compared. Refusals of single lists come earlier in the messages.
        QVERIFY2(world_->dialogs.messages.back().text.startsWith(QStringLiteral("更新終了！！\n")),
                 qPrintable(world_->dialogs.messages.back().text));
        QCOMPARE(world_->dialogs.messages.back().title, QString());
    }

private slots:
    void initTestCase() { useProgramFonts(); }

    // Called before each test and again for each data row, so no list, batch or page carries over
    // from one to the next.
    void init() { setUpWorld(); }

    void cleanup() { tearDownWorld(); }

    void withNoListTheGridHasOnlyItsHeaderAndARunEndsAtOnce() {
        Form4* window = openBatchWindow();
        QVERIFY(window != nullptr);
        QCOMPARE(window->windowTitle(), QStringLiteral("一括更新"));
        QCOMPARE(window->size(), QSize(329, 290));
        // The window opens over the main window and disables it; runBatch checks that closing
        // enables it again.
        QCOMPARE(window->pos(), main_->pos());
        QVERIFY(!main_->isEnabled());
        auto* grid = window->MSFlexGrid1;
        // The header counts as a row, so a grid without lists has one.
        QCOMPARE(grid->Rows(), 1);
        QCOMPARE(grid->Row(), 0);
        QCOMPARE(grid->TextMatrix(0, 1), QStringLiteral("名称"));
        // Neither the header nor the empty space below it belongs to a list, so clicks there must
        // store no membership.
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(5, 100));
        QCOMPARE(world_->store->OpenRecordset("SELECT 名称 FROM 組 ;").RecordCount(), 0);
        runBatch(window);
        // With nothing marked, the closing message is the only one.
        QCOMPARE(world_->dialogs.messages.size(), 1u);
    }

    void choosingABatchMarksItsMembersAndPassesOverGoneLists() {
        storeList("a", "a", "x");
        storeList("b", "b", "x");
        storeList("b", "b2", "x"); // a second list of the same name: only the upper row is marked
        storeBatch("batch", {"b", "gone"});
        storeBatch("empty", {});
        Form4* window = openBatchWindow();
        chooseBatch(window, QStringLiteral("batch"));
        QCOMPARE(marks(window), (std::vector<int>{0, 1, 0}));
        // Choosing a batch only reads it: the membership of the missing list stays stored.
        QCOMPARE(memberships("batch", "gone"), 1);
        saveScreenshot(window, QStringLiteral("sorvane-batch-chosen"));
        chooseBatch(window, QStringLiteral("empty"));
        // Checked before marks(), which would move the current cell.
        QCOMPARE(window->MSFlexGrid1->Row(), 1);
        QCOMPARE(window->MSFlexGrid1->Col(), 1);
        // Choosing another batch clears the marks of the one before, even when the new one has no
        // members.
        QCOMPARE(marks(window), (std::vector<int>{0, 0, 0}));
    }

    void clicksMarkAndStoreWhileABatchIsChosen() {
        storeList("a", "a", "x");
        storeBatch("batch", {});
        Form4* window = openBatchWindow();
        chooseBatch(window, QStringLiteral("batch"));
        // On an unmarked row the colour cell marks and stores; the last click of this test shows
        // that on a marked row it does the opposite.
        clickCell(window, 1, 0);
        QCOMPARE(marks(window), (std::vector<int>{1}));
        QCOMPARE(memberships("batch", "a"), 1);
        clickCell(window, 1, 1); // a name cell always marks and always inserts
        QCOMPARE(marks(window), (std::vector<int>{1}));
        QCOMPARE(memberships("batch", "a"), 2);
        // Column 2 inserts as the name cell does, although the row is already marked, so the pair
        // is now stored three times.
        clickCell(window, 1, 2);
        QCOMPARE(memberships("batch", "a"), 3);
        clickCell(window, 1, 0); // the colour cell unmarks and deletes every stored row of the pair
        QCOMPARE(marks(window), (std::vector<int>{0}));
        QCOMPARE(memberships("batch", "a"), 0);
    }

    void marksWithoutABatchAreNotStoredButRun() {
        storeList("a", "a", "new");
        std::string page = world_->tree.write("a/page.html", kBlock);
        Form4* window = openBatchWindow();
        // No batch is chosen, so the click only colours the row. The run still takes the list,
        // which shows that it goes by the marks and not by stored members.
        clickCell(window, 1, 1);
        QCOMPARE(world_->store->OpenRecordset("SELECT 名称 FROM 組 ;").RecordCount(), 0);
        runBatch(window);
        // The content file holds "new" without a line end, yet two follow it: one from the content
        // box and one more before the end marker.
        QCOMPARE(readBytes(page), "<!-- s -->\r\nnew\r\n\r\n<!-- e -->\r\n");
    }

    void aNewBatchComesThroughTheNameDialogAndKeepsTheMarks() {
        storeList("a", "a", "x");
        Form4* window = openBatchWindow();
        clickCell(window, 1, 0);
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        QCOMPARE(main_->Label2->text(), QStringLiteral("ikkatu"));
        auto* dialog = shownWindow<sorvane::Form3>("Form3");
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->pos(), main_->pos());
        // Each window disables the one that opened it. Once the dialog closes, the batch window is
        // usable again, but the main window stays disabled as long as the batch window is open.
        QVERIFY(!window->isEnabled());
        dialog->Text1->setText(QStringLiteral("夜の一括"));
        QTest::mouseClick(dialog->Command1, Qt::LeftButton);
        QVERIFY(window->isEnabled());
        QVERIFY(!main_->isEnabled());
        // The new batch joins the combo box without being chosen, and the mark made before the
        // dialog stays.
        QCOMPARE(window->Combo1->count(), 1);
        QVERIFY(window->Combo1->text().isEmpty());
        QCOMPARE(marks(window), (std::vector<int>{1}));
        auto& row = world_->store->OpenRecordset("SELECT フラグ FROM 一括 WHERE 名称 = ? ;", {"夜の一括"});
        QCOMPARE(row.text(0), "html");
    }

    void deletingABatchAsksThenKeepsTheMarksWhichStillRun() {
        storeList("a", "a", "new");
        std::string page = world_->tree.write("a/page.html", kBlock);
        storeBatch("nightly", {"a"});
        Form4* window = openBatchWindow();
        chooseBatch(window, QStringLiteral("nightly"));
        // The answers serve the two clicks in turn: the first declines and leaves the batch in
        // place, the second deletes it together with its memberships.
        world_->dialogs.answers = {false, true};
        QTest::mouseClick(window->Command4, Qt::LeftButton);
        QCOMPARE(world_->dialogs.questions.back(),
                 (Shown{QStringLiteral("nightly を削除しますか？"), QStringLiteral("メッセージ")}));
        QCOMPARE(window->Combo1->count(), 1);
        QTest::mouseClick(window->Command4, Qt::LeftButton);
        QCOMPARE(window->Combo1->count(), 0);
        QCOMPARE(memberships("nightly", "a"), 0);
        // The marks outlast the deleted batch, and the run below still works from them.
        QCOMPARE(marks(window), (std::vector<int>{1}));
        runBatch(window);
        QCOMPARE(readBytes(page), "<!-- s -->\r\nnew\r\n\r\n<!-- e -->\r\n");
    }

    void aListThatRefusesDoesNotStopTheRun() {
        // The empty start code is what makes this list refuse.
        storeList("first", "first", "one", "");
        storeList("second", "second", "two");
        std::string page = world_->tree.write("second/page.html", kBlock);
        storeBatch("both", {"first", "second"});
        Form4* window = openBatchWindow();
        chooseBatch(window, QStringLiteral("both"));
        runBatch(window);
        // Compares all messages in order: the refusal, then one closing message for the whole
        // batch. Its count of one is the page of "second"; the folder "first" holds no page.
        QCOMPARE(world_->dialogs.messages,
                 (std::vector<Shown>{{QStringLiteral("更新開始コードもしくは更新終了コードが入力されていません。"),
                                      QStringLiteral("メッセージ")},
                                     {QStringLiteral("更新終了！！\n更新したページ：1 件、すでに最新かブロックのない"
                                                     "ページ：0 件、更新できなかったページ：0 件"),
                                      QString()}}));
        QCOMPARE(readBytes(page), "<!-- s -->\r\ntwo\r\n\r\n<!-- e -->\r\n");
        // Every message of the run stays above the batch window, which started it.
        for (QWidget* parent : world_->dialogs.messageParents)
            QCOMPARE(parent, static_cast<QWidget*>(window));
    }

    void aListWhoseContentFileCannotBeReadIsRefusedAndTheOthersRun() {
        storeList("before", "before", "from before");
        // A named pipe is there but holds no content to read; permission bits would not stop root.
        const std::string pipe = world_->program.at("pipe.txt");
        QCOMPARE(mkfifo(pipe.c_str(), 0600), 0);
        SorvaneWindowFixture::storeList({"unreadable", "<!-- s -->", "<!-- e -->", pipe, {world_->tree.folder("b")}});
        storeList("after", "after", "from after");
        std::string before = world_->tree.write("before/page.html", kBlock);
        std::string refused = world_->tree.write("b/page.html", kBlock);
        std::string after = world_->tree.write("after/page.html", kBlock);
        // The unreadable list stands between two good ones, so the test sees both that text from
        // before does not leak into it and that the run goes on after it.
        storeBatch("all", {"before", "unreadable", "after"});
        Form4* window = openBatchWindow();
        chooseBatch(window, QStringLiteral("all"));
        QWidget* const batchWindow = window; // gone once the run closes it
        runBatch(window);
        // The list before left its text in the content box: it must not reach this list's pages.
        QCOMPARE(readBytes(refused), kBlock);
        QCOMPARE(readBytes(before), "<!-- s -->\r\nfrom before\r\n\r\n<!-- e -->\r\n");
        QCOMPARE(readBytes(after), "<!-- s -->\r\nfrom after\r\n\r\n<!-- e -->\r\n");
        const QString cannotRead =
            QStringLiteral("更新内容のファイル %1 を読み込めません（通常のファイルではありません）。")
                .arg(QString::fromStdString(pipe));
        const auto& shown = world_->dialogs.messages;
        const auto refusal = std::find(
            shown.begin(), shown.end(),
            Shown{cannotRead + QStringLiteral("\nどのファイルも更新していません。"), QStringLiteral("メッセージ")});
        QVERIFY(refusal != shown.end());
        // Messages and their parents are recorded side by side, so the position of the refusal
        // also finds the window it was shown over.
        QCOMPARE(world_->dialogs.messageParents[static_cast<std::size_t>(refusal - shown.begin())], batchWindow);
    }

    // Each row is one way for the middle list of a batch to be odd. "missingMember" has no branch
    // in the test, so there no list named "odd" is stored at all.
    void aBatchComesToTheSameFromTheWindowAndFromTheCommandLine_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"refused", "missingContent", "unreadableContent", "missingMember", "samePagesTwice"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void aBatchComesToTheSameFromTheWindowAndFromTheCommandLine() {
        QFETCH(QString, kind);
        storeList("first", "a", "one");
        if (kind == QStringLiteral("refused")) {
            storeList("odd", "b", "two", "");
        } else if (kind == QStringLiteral("missingContent")) {
            SorvaneWindowFixture::storeList(
                {"odd", "<!-- s -->", "<!-- e -->", world_->program.at("gone.txt"), {world_->tree.folder("b")}});
        } else if (kind == QStringLiteral("unreadableContent")) {
            const std::string pipe = world_->program.at("pipe.txt");
            QCOMPARE(mkfifo(pipe.c_str(), 0600), 0);
            SorvaneWindowFixture::storeList({"odd", "<!-- s -->", "<!-- e -->", pipe, {world_->tree.folder("b")}});
        } else if (kind == QStringLiteral("samePagesTwice")) {
            // This list shares folder "a" with "first", so its text must be the one left on that
            // page, whichever way the batch is run.
            storeList("odd", "a", "two");
        }
        // Whatever the odd list is, a list after it runs too; "odd" is no stored list where a
        // member names none.
        storeList("last", "c", "three");
        storeBatch("batch", {"first", "odd", "last"});
        // Called before each of the two runs, so that both start from the old block and not from
        // pages the window has already updated.
        auto writePages = [this] {
            for (const char* file : {"a/page.html", "b/page.html", "c/page.html"})
                world_->tree.write(file, kBlock);
        };
        writePages();

        Form4* window = openBatchWindow();
        chooseBatch(window, QStringLiteral("batch"));
        runBatch(window);
        const auto fromWindow = contentsBelow(world_->tree.path());
        QCOMPARE(fromWindow.at(world_->tree.at("c/page.html")), "<!-- s -->\r\nthree\r\n\r\n<!-- e -->\r\n");

        writePages();
        // The command line opens the store of the same program folder by itself, so the window and
        // then the store it works on are let go first.
        main_.reset();
        world_->store.reset();
        std::ostringstream out, err;
        const int status = sorvane::runCommandLine({"--run-batch", "batch"}, world_->programFolder, out, err);
        // A missing member is passed over and a page updated twice is no failure, so both give 0.
        // In the other three kinds the odd list refuses, which gives 1.
        QCOMPARE(status, kind == QStringLiteral("missingMember") || kind == QStringLiteral("samePagesTwice") ? 0 : 1);
        // Compares the whole tree by path and content, so a file that only one of the runs added
        // or changed would show up too.
        QCOMPARE(contentsBelow(world_->tree.path()), fromWindow);
    }

    void aBatchRunsTheSameFromTheWindowAndFromTheCommandLine() {
        // Two lists over two folders of code page 932 pages; each page also holds bytes that are
        // not valid code page 932 outside its block, which must come out as they went in.
        const std::string page =
            "\x83\x79\x81\x5b\x83\x57\r\n<!-- s -->\r\n\x8c\xc3\x82\xa2\r\n<!-- e -->\r\n\xff\x80\x87\x90\r\n";
        const std::string expectedOne = "\x83\x79\x81\x5b\x83\x57\r\n<!-- s "
                                        "-->\r\n\x90\x56\x82\xb5\x82\xa2\r\n\r\n<!-- e -->\r\n\xff\x80\x87\x90\r\n";
        const std::string expectedTwo =
            "\x83\x79\x81\x5b\x83\x57\r\n<!-- s -->\r\nB\r\n\r\n<!-- e -->\r\n\xff\x80\x87\x90\r\n";
        storeList("one", "one", "\x90\x56\x82\xb5\x82\xa2");
        storeList("two", "two", "B");
        // The members are stored in the opposite order to the lists. Their folders do not overlap,
        // so the order cannot change the pages.
        storeBatch("both", {"two", "one"});
        for (const char* file : {"one/a.html", "one/deep/b.html", "two/c.html"})
            world_->tree.write(file, page);
        // Has no block, no final line end and a byte that is not valid text, so any rewriting of
        // the page would show.
        std::string untouched = world_->tree.write("two/plain.html", "no block\n\xff");

        Form4* window = openBatchWindow();
        chooseBatch(window, QStringLiteral("both"));
        runBatch(window);
        QCOMPARE(readBytes(world_->tree.at("one/a.html")), expectedOne);
        QCOMPARE(readBytes(world_->tree.at("one/deep/b.html")), expectedOne);
        QCOMPARE(readBytes(world_->tree.at("two/c.html")), expectedTwo);
        QCOMPARE(readBytes(untouched), "no block\n\xff");

        // Only the pages with a block are put back. plain.html is left alone, so the last check
        // covers both runs at once.
        for (const char* file : {"one/a.html", "one/deep/b.html", "two/c.html"})
            world_->tree.write(file, page);
        main_.reset();
        world_->store.reset();
        std::ostringstream out, err;
        QCOMPARE(sorvane::runCommandLine({"--run-batch", "both"}, world_->programFolder, out, err), 0);
        // The command line prints the closing line without the page counts that the window's
        // message adds.
        QCOMPARE(out.str(), "更新終了！！\n");
        QCOMPARE(readBytes(world_->tree.at("one/a.html")), expectedOne);
        QCOMPARE(readBytes(world_->tree.at("one/deep/b.html")), expectedOne);
        QCOMPARE(readBytes(world_->tree.at("two/c.html")), expectedTwo);
        QCOMPARE(readBytes(untouched), "no block\n\xff");
    }
};

// Supplies main() with an application object for the widgets. The moc output has to be included
// below, because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(BatchWindowTest)
#include "BatchWindowTest.moc"
