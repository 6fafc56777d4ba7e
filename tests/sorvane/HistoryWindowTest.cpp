/*
 * Drives the main window and the history window it opens through real mouse clicks and key
 * presses, then checks the widgets, the bytes of the pages on disk and the stored history. A
 * typical test writes pages, stores a list over their folder, runs the update, opens the history
 * and takes a run back. Dialogs are scripted: an answer or a file choice must be queued before the
 * click that asks for it, and the questions and messages shown are read back afterwards. World and
 * main window are shared state, set up again for each test, so run numbers start at 1 each time.
 */
#include "SorvaneWindowFixture.h"

#include "support/HeldFolder.h"
#include "support/KeyboardAndNames.h"
#include "support/Screenshots.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "support/WindowTestWorld.h"

#include "sorvane/Form1.h"
#include "sorvane/Form4.h"
#include "sorvane/HistoryWindow.h"

#include "platform/Dialogs.h"

#include "history/HistorySetting.h"
#include "history/RunHistory.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>

using namespace testing_support;
using sorvane::HistoryWindow;
using Shown = ScriptedDialogs::Shown;

namespace {

// Title expected on the scripted dialogs. A Shown is compared as text and title together, so
// whole-dialog comparisons need it.
const QString kTitle = QStringLiteral("メッセージ");

// Reads the text as UTF-8, which suits paths and names. Page contents are compared as raw
// std::string instead, because the bytes \xff\x80 in c.html would not survive the conversion.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// World, main window and the helpers to open and find windows come from the fixture base. QObject
// has to stay the first base, as moc requires. Each private slot other than initTestCase, init and
// cleanup is run by Qt Test as a test of its own.
class HistoryWindowTest : public QObject, SorvaneWindowFixture {
    Q_OBJECT

private:
    /// Old pages of every line-end kind, which a run must give back byte for byte.
    const std::map<std::string, std::string> oldPages_ = {
        {"a.html", "<!-- s -->\r\nold a\r\n<!-- e -->\r\n"},
        {"b.html", "top\n<!-- s -->\nold b\n<!-- e -->\ntail without end"},
        {"c.html", "<!-- s -->\r\n<!-- e -->\r\n\xff\x80 bytes that are not text\r\n"},
    };

    /// The pages written into the tree's folder `folder`; gives their paths by name.
    std::map<std::string, std::string> writePages(const std::string& folder) {
        // Keyed by the bare file name, so a test can match a path with its old bytes in oldPages_.
        // Looking up with [] and an unknown name would add an empty path instead of failing.
        std::map<std::string, std::string> paths;
        for (const auto& [name, bytes] : oldPages_)
            paths[name] = world_->tree.write(folder + "/" + name, bytes);
        return paths;
    }

    /// A list over the tree's folder `folder` whose content file holds the list's name.
    void storeListOver(const std::string& name, const std::string& folder) {
        // The fields are name, opening mark, closing mark, content file and folders. The marks
        // must equal those in oldPages_, or a run would find no block to replace. Only the folder
        // is stored, not its pages, so pages may be written after this call as long as they exist
        // before the run.
        storeList({name,
                   "<!-- s -->",
                   "<!-- e -->",
                   world_->program.write(name + ".txt", "new " + name),
                   {world_->tree.folder(folder)}});
    }

    /// Runs 更新 on list `name` with `content` from the main window.
    void runList(const std::string& name, const QString& content) {
        main_->Combo1->setText(q(name));
        main_->RichTextBox1->setText(content);
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        // A failed check here returns from this helper only: the test is marked as failed but its
        // body goes on. The check reads the last message, so the click must have produced one.
        QVERIFY2(world_->dialogs.messages.back().text.startsWith(QStringLiteral("更新終了！！\n更新したページ：")),
                 qPrintable(world_->dialogs.messages.back().text));
        // Emptied so that a later check for exactly one message counts only what the test itself
        // causes.
        world_->dialogs.messages.clear();
    }

    // Gives null when no such window is shown, so callers check the pointer before they use it.
    // The click returns while the history window is still open, which lets the test go on working
    // in it.
    HistoryWindow* openHistory() {
        QTest::mouseClick(main_->Command9, Qt::LeftButton);
        return shownWindow<HistoryWindow>("HistoryWindow");
    }

    /// Draws `shown` as the real dialogs would and keeps a picture of it.
    static void showAsMessageBox(const Shown& shown, QMessageBox::StandardButtons buttons, const QString& name) {
        // The box has no parent and is owned by this local pointer, so it must be pictured before
        // the function ends and destroys it.
        auto box = platform::makeMessageBox(nullptr, shown.text, shown.title, buttons);
        box->show();
        saveScreenshot(box.get(), name);
    }

    // The row must exist and the cell must hold an item, even a blank one, since item() gives null
    // otherwise. The tests therefore check rowCount first. Columns used by number are 0 run
    // number, 1 time, 2 kind, 3 name and 4 page count.
    static QString cell(HistoryWindow* window, int row, int column) {
        return window->runsTable->item(row, column)->text();
    }

    // Keeps the order of the list on screen; a caller that does not care about the order sorts the
    // result.
    static std::vector<QString> shownPages(HistoryWindow* window) {
        std::vector<QString> pages;
        for (int row = 0; row < window->pagesList->count(); ++row)
            pages.push_back(window->pagesList->item(row)->text());
        return pages;
    }

private slots:
    // Runs once before the first test, so the fonts are set before any window is laid out or
    // pictured.
    void initTestCase() { useProgramFonts(); }

    void init() { setUpWorld(); }

    // Qt Test calls this even after a failed check has left the test early, so one failure does
    // not leave its world behind for the next test.
    void cleanup() { tearDownWorld(); }

    void theHistoryButtonTakesAFreePlaceAndLeavesTheOthersWhereTheyWere() {
        openMainWindow();
        QCOMPARE(main_->size(), QSize(662, 353));
        QCOMPARE(main_->Command9->text(), QStringLiteral("履歴"));
        // Places are x, y, width and height. The new button ends at 249 + 25 = 274, six above
        // Command8 at 280, and Text2 ends at 320 + 273 = 593, four short of the button's left edge
        // at 597.
        verifyPlaces(main_.get(), {{"Command9", {597, 249, 57, 25}},
                                   {"Command2", {536, 280, 57, 33}},
                                   {"Command8", {597, 280, 57, 33}},
                                   {"Text2", {320, 256, 273, 18}}});
        const QRect own = main_->Command9->geometry();
        // Only direct children are compared, because geometry() is relative to the parent and a
        // deeper widget would be measured from another origin.
        for (QWidget* other : main_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Hidden widgets are skipped, as they may share a place with visible ones. isVisible()
            // is true only once the main window itself is shown.
            if (other != main_->Command9 && other->isVisible())
                QVERIFY2(!other->geometry().intersects(own), qPrintable(other->objectName()));
        }
    }

    void anUpdateIsListedWithItsPagesNewestFirst() {
        auto pages = writePages("site");
        storeListOver("site", "site");
        storeListOver("other", "other");
        world_->tree.write("other/x.html", "<!-- s -->\r\n<!-- e -->\r\n");
        openMainWindow();
        // The order of these two calls fixes the numbers: site becomes run 1 and other run 2, so
        // other is expected on row 0.
        runList("site", QStringLiteral("新しい"));
        runList("other", QStringLiteral("x"));

        HistoryWindow* window = openHistory();
        QVERIFY(window != nullptr);
        // The main window is disabled for as long as the history is open, and the end of this test
        // checks that closing it enables the main window again.
        QVERIFY(!main_->isEnabled());
        QCOMPARE(window->windowTitle(), QStringLiteral("履歴"));
        QCOMPARE(window->runsTable->rowCount(), 2);
        QCOMPARE(cell(window, 0, 0), QStringLiteral("2"));
        QCOMPARE(cell(window, 0, 3), QStringLiteral("other"));
        QCOMPARE(cell(window, 1, 0), QStringLiteral("1"));
        QCOMPARE(cell(window, 1, 2), QStringLiteral("更新"));
        QCOMPARE(cell(window, 1, 3), QStringLiteral("site"));
        QCOMPARE(cell(window, 1, 4), QStringLiteral("3"));
        // The room the run takes in the history, as its folder holds it.
        QCOMPARE(cell(window, 1, HistoryWindow::SizeColumn),
                 q(history::sizeText(history::RunHistory(world_->programFolder).sizeOnDisk(1))));
        // Without this, a size of zero on both sides would satisfy the comparison above.
        QVERIFY(history::RunHistory(world_->programFolder).sizeOnDisk(1) > 0);
        // The time of the run is not known in advance, so only its length is checked: ten
        // characters of date, a space and eight of time make 19.
        QCOMPARE(cell(window, 1, 1).size(), QStringLiteral("2026/01/01 00:00:00").size());
        // No row has been clicked yet, so this also shows that the newest run is selected when the
        // window opens.
        QCOMPARE(shownPages(window), (std::vector<QString>{q(world_->tree.at("other/x.html"))}));

        // Selecting another run refills the page list, so the pages are read again after it.
        window->runsTable->selectRow(1);
        auto shown = shownPages(window);
        // The order within a run is not under test. The three paths share a folder, so sorting
        // puts them in order of their names.
        std::sort(shown.begin(), shown.end());
        QCOMPARE(shown, (std::vector<QString>{q(pages["a.html"]), q(pages["b.html"]), q(pages["c.html"])}));
        // Old contents are kept in the program folder, never beside the pages.
        QCOMPARE(std::distance(std::filesystem::directory_iterator(world_->tree.at("site")),
                               std::filesystem::directory_iterator()),
                 3);
        saveScreenshot(window, QStringLiteral("sorvane-history"));

        window->close();
        QVERIFY(main_->isEnabled());
    }

    void undoAsksWithTheCountRestoresTheBytesAndNamesAPageEditedSince() {
        auto pages = writePages("site");
        storeListOver("site", "site");
        openMainWindow();
        runList("site", QStringLiteral("新しい\n内容"));
        const std::string editedSince = "edited by hand\r\n";
        // The page now differs from what the run wrote, which is how the undo can tell that it was
        // changed afterwards.
        world_->tree.write("site/b.html", editedSince);
        // The updated bytes are kept because the second undo, which takes back the first, must
        // bring exactly these back.
        const std::string newA = readBytes(pages["a.html"]);
        const std::string newC = readBytes(pages["c.html"]);

        HistoryWindow* window = openHistory();
        QVERIFY(window != nullptr);
        // Queued before the click, because the question is asked and answered while the click is
        // being handled.
        world_->dialogs.answers.push_back(true);
        QTest::mouseClick(window->undoButton, Qt::LeftButton);

        // The count is smaller than the run's pages, and the question says why.
        QCOMPARE(world_->dialogs.questions,
                 (std::vector<Shown>{{QStringLiteral("No.1 の 2 件のページを元に戻します。よろしいですか？\n"
                                                     "（3 件のうち 1 件は、その後に変更されたため元に戻しません）"),
                                      kTitle}}));
        // Draws the recorded question for a picture only; nothing is asked a second time.
        showAsMessageBox(world_->dialogs.questions[0], QMessageBox::Yes | QMessageBox::No,
                         QStringLiteral("sorvane-undo-question"));
        QCOMPARE(readBytes(pages["a.html"]), oldPages_.at("a.html"));
        QCOMPARE(readBytes(pages["c.html"]), oldPages_.at("c.html"));
        QCOMPARE(readBytes(pages["b.html"]), editedSince);
        QCOMPARE(world_->dialogs.messages.size(), 1u);
        const QString report = world_->dialogs.messages[0].text;
        QVERIFY2(report.startsWith(QStringLiteral("No.1 を元に戻しました。")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("元に戻したページ：2 件")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("その後に変更されたため、そのままにしたページ：1 件\n") +
                                 q(pages["b.html"])),
                 qPrintable(report));
        // The part about pages that could not be restored must be absent: an edited page is
        // reported as left alone, not as a failure.
        QVERIFY2(!report.contains(QStringLiteral("元に戻せなかった")), qPrintable(report));

        // The undo is a run of its own, listed first, and can itself be taken back.
        QCOMPARE(window->runsTable->rowCount(), 2);
        QCOMPARE(cell(window, 0, 2), QStringLiteral("元に戻す"));
        QCOMPARE(cell(window, 0, 3), QStringLiteral("No.1"));
        // Two and not three, because b.html was left alone and so is no part of the undo's own
        // run.
        QCOMPARE(cell(window, 0, 4), QStringLiteral("2"));
        // The run taken back says so; the bar counted the pages put back.
        QCOMPARE(cell(window, 1, HistoryWindow::TakenBackColumn), QStringLiteral("No.2 で元に戻した"));
        QCOMPARE(cell(window, 0, HistoryWindow::TakenBackColumn), QString());
        // The maximum is the number of pages to put back, not the three pages of the run.
        QCOMPARE(window->progressBar->maximum(), 2);
        QCOMPARE(window->progressBar->value(), 2);
        world_->dialogs.messages.clear();
        world_->dialogs.answers.push_back(true);
        // No row is picked before this click, yet it acts on run 2, so the newest run has to be
        // selected again after the list is refilled.
        QTest::mouseClick(window->undoButton, Qt::LeftButton);
        // Both pages of run 2 are still as it left them, so the question has no second line about
        // pages edited since.
        QCOMPARE(world_->dialogs.questions.back().text,
                 QStringLiteral("No.2 の 2 件のページを元に戻します。よろしいですか？"));
        QCOMPARE(readBytes(pages["a.html"]), newA);
        QCOMPARE(readBytes(pages["c.html"]), newC);
        QCOMPARE(readBytes(pages["b.html"]), editedSince);
        // Its undo taken back in turn, run 1 is in effect again.
        QCOMPARE(cell(window, 2, HistoryWindow::TakenBackColumn), QString());
        // There are three rows by now: run 3 on row 0, run 2 on row 1 and run 1 on row 2.
        QCOMPARE(cell(window, 1, HistoryWindow::TakenBackColumn), QStringLiteral("No.3 で元に戻した"));
    }

    void anUndoOfManyPagesCountsThemOnTheBar() {
        std::vector<std::string> paths;
        for (int n = 0; n < 300; ++n)
            paths.push_back(
                world_->tree.write("many/" + std::to_string(n) + ".html", "<!-- s -->\r\nold\r\n<!-- e -->\r\n"));
        storeListOver("many", "many");
        openMainWindow();
        runList("many", QStringLiteral("新しい"));
        HistoryWindow* window = openHistory();
        QVERIFY(window != nullptr);
        std::vector<int> seen;
        // Connected before the click, since the values to be caught are sent while the click is
        // being handled.
        connect(window->progressBar, &QProgressBar::valueChanged, [&seen](int value) { seen.push_back(value); });
        world_->dialogs.answers.push_back(true);
        QTest::mouseClick(window->undoButton, Qt::LeftButton);
        QCOMPARE(window->progressBar->maximum(), 300);
        QVERIFY(!seen.empty());
        QCOMPARE(seen.back(), 300);
        // The count may repeat a value but must not go back; together with the last value of 300
        // this means a steady climb to the end.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        for (const std::string& path : paths)
            QCOMPARE(readBytes(path), std::string("<!-- s -->\r\nold\r\n<!-- e -->\r\n"));
    }

    void aRunsPagesCanBeCopiedAndSavedOnePathALine() {
        auto pages = writePages("site");
        storeListOver("site", "site");
        openMainWindow();
        runList("site", QStringLiteral("新しい"));
        HistoryWindow* window = openHistory();
        QVERIFY(window != nullptr);
        std::vector<std::string> stored;
        // The expected text is built from the stored history and not from the page map, so the
        // order of the paths is checked as well.
        const auto runs = history::RunHistory(world_->programFolder).runs();
        for (const auto& page : runs.at(0).pages)
            stored.push_back(page.path);
        std::string expected;
        // Each path ends with a line feed, the last one too, so three pages give three line feeds.
        for (const std::string& path : stored)
            expected += path + "\n";

        QTest::mouseClick(window->copyButton, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), q(expected));
        QCOMPARE(world_->dialogs.messages.back().text, QStringLiteral("3 件のページのパスをコピーしました。"));

        // This only names the path; the file is expected to come from the save button.
        const std::string list = world_->program.at("changed.txt");
        world_->dialogs.saveFiles.push_back(q(list));
        QTest::mouseClick(window->saveButton, Qt::LeftButton);
        // The suggested name carries the number of the selected run, here 1.
        QCOMPARE(world_->dialogs.saveSuggestions, std::vector<QString>{QStringLiteral("pages-1.txt")});
        // Compared as bytes, so a carriage return added before the line feeds would fail.
        QCOMPARE(readBytes(list), expected);
        QVERIFY(world_->dialogs.messages.back().text.startsWith(QStringLiteral("3 件のページのパスを ")));

        // A cancelled picker writes nothing.
        world_->dialogs.saveFiles.push_back(std::nullopt);
        world_->dialogs.messages.clear();
        QTest::mouseClick(window->saveButton, Qt::LeftButton);
        // Cancelling is silent as well: neither a success message nor an error is shown.
        QVERIFY(world_->dialogs.messages.empty());
    }

    void theWindowIsUsedByKeyboardAndNamedForScreenReaders() {
        writePages("site");
        storeListOver("site", "site");
        openMainWindow();
        runList("site", QStringLiteral("新しい"));
        HistoryWindow* window = openHistory();
        QVERIFY(window != nullptr);
        // Gives the controls that lack a name, and the failure message lists them, so a newly
        // added control that was forgotten shows up by itself.
        const QStringList unnamed = unnamedControls(window);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));

        // Tab goes from the runs through every button and never stays in the table or the list.
        const auto stops = focusAfterTabs(window, window->runsTable, 8);
        QVERIFY2(trappedIn(window->runsTable, stops).isEmpty(), qPrintable(trappedIn(window->runsTable, stops)));
        // The buttons are looked up from the window, so a new one is covered without a change
        // here. The eight Tab presses above must remain enough to reach them all.
        for (QPushButton* button : window->findChildren<QPushButton*>())
            QVERIFY2(std::find(stops.begin(), stops.end(), button) != stops.end(), qPrintable(button->objectName()));

        // Enter on a focused button presses it.
        window->copyButton->setFocus();
        QTest::keyClick(window->copyButton, Qt::Key_Return);
        QCOMPARE(world_->dialogs.messages.back().text, QStringLiteral("3 件のページのパスをコピーしました。"));

        // Escape closes it as 閉じる does.
        QTest::keyClick(window, Qt::Key_Escape);
        // Once closed, the old pointer must not be used again; the window is opened anew and the
        // pointer replaced before the close button is tried.
        QVERIFY(shownWindow<HistoryWindow>("HistoryWindow") == nullptr);
        QVERIFY(main_->isEnabled());
        window = openHistory();
        QVERIFY(window != nullptr);
        QTest::mouseClick(window->closeButton, Qt::LeftButton);
        QVERIFY(shownWindow<HistoryWindow>("HistoryWindow") == nullptr);
        QVERIFY(main_->isEnabled());
    }

    void theWindowGrowsWithItsTablesAndShowsLongPathsWhole() {
        // Two folder names of 60 letters and a slash make 121 characters, and /page.html adds ten,
        // so the path is far wider than the list.
        const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e');
        world_->tree.write(deep + "/page.html", "<!-- s -->\r\nold\r\n<!-- e -->\r\n");
        storeListOver("deep", deep);
        openMainWindow();
        runList("deep", QStringLiteral("新しい"));
        HistoryWindow* window = openHistory();
        QVERIFY(window != nullptr);
        // The drawn text is shortened, so the tooltip is where the whole path can be read.
        QCOMPARE(window->pagesList->item(0)->toolTip(), q(world_->tree.at(deep + "/page.html")));
        // The path is drawn within the list, shortened in its middle, not run off to the right.
        QCOMPARE(window->pagesList->textElideMode(), Qt::ElideMiddle);
        QVERIFY(!window->pagesList->horizontalScrollBar()->isVisible());
        const QSize first = window->size();
        const QRect table = window->runsTable->geometry();
        const QRect undo = window->undoButton->geometry();
        // Positions were taken before this, so each check below compares against the first layout.
        window->resize(first + QSize(300, 200));
        QCOMPARE(window->runsTable->width(), table.width() + 300);
        // Only "higher" is asked for, not the full 200, because the page list below may take part
        // of the new height. The width, in contrast, goes to the table in full.
        QVERIFY(window->runsTable->height() > table.height());
        // The button keeps its distance from the bottom right corner, so it moves by the whole
        // growth.
        QCOMPARE(window->undoButton->geometry().topLeft(), undo.topLeft() + QPoint(300, 200));
        QVERIFY(window->pagesList->geometry().bottom() < window->undoButton->geometry().top());
        saveScreenshot(window, QStringLiteral("sorvane-history-resized"));
    }

    void aRefusedQuestionOrAnUndoWithNothingToRestoreChangesNothing() {
        auto pages = writePages("site");
        storeListOver("site", "site");
        openMainWindow();
        runList("site", QStringLiteral("新しい"));
        const std::string newA = readBytes(pages["a.html"]);

        HistoryWindow* window = openHistory();
        QVERIFY(window != nullptr);
        world_->dialogs.answers.push_back(false);
        QTest::mouseClick(window->undoButton, Qt::LeftButton);
        QCOMPARE(world_->dialogs.questions.size(), 1u);
        // A refusal ends the undo without any message.
        QVERIFY(world_->dialogs.messages.empty());
        QCOMPARE(readBytes(pages["a.html"]), newA);
        // Still one row: a refused undo must not be recorded as a run.
        QCOMPARE(window->runsTable->rowCount(), 1);

        // Every page of the run is changed, so not one is left that could be put back.
        for (const auto& [name, path] : pages)
            world_->tree.write("site/" + name, "changed\n");
        QTest::mouseClick(window->undoButton, Qt::LeftButton);
        // The count is still one, from the refused question. With nothing to restore the user gets
        // a message at once and is not asked, which is why no answer was queued for this click.
        QCOMPARE(world_->dialogs.questions.size(), 1u);
        QCOMPARE(world_->dialogs.messages,
                 (std::vector<Shown>{{QStringLiteral("No.1 で元に戻せるページはありません（どのページもその後に"
                                                     "変更または削除されています）。何も変更していません。"),
                                      kTitle}}));
        for (const auto& [name, path] : pages)
            QCOMPARE(readBytes(path), "changed\n");
        // An undo that restored nothing adds no run to the history either.
        QCOMPARE(window->runsTable->rowCount(), 1);
    }

    void undoWhileAnotherOperationHoldsTheProgramFolderChangesNothing() {
        auto pages = writePages("site");
        storeListOver("site", "site");
        openMainWindow();
        runList("site", QStringLiteral("新しい"));
        const std::string newA = readBytes(pages["a.html"]);
        HistoryWindow* window = openHistory();
        QVERIFY(window != nullptr);
        {
            // Held until the end of this block, so the click below falls within that time.
            auto other = holdProgramFolder(world_->programFolder);
            QTest::mouseClick(window->undoButton, Qt::LeftButton);
        }
        // The hold is noticed before the user is asked, so nobody confirms an undo that cannot
        // start. An answer is not queued for the same reason.
        QVERIFY(world_->dialogs.questions.empty());
        QCOMPARE(world_->dialogs.messages.size(), 1u);
        QVERIFY(world_->dialogs.messages[0].text.startsWith(QStringLiteral("別の処理が実行中です。")));
        QCOMPARE(readBytes(pages["a.html"]), newA);
    }

    void anUnwritableHistoryStopsTheUpdateBeforeAnyPageChanges() {
        auto pages = writePages("site");
        storeListOver("site", "site");
        // A file where the history folder belongs: no run folder can be made in it.
        const std::string blocker = world_->programFolder.file("history");
        world_->program.write("history", "not a folder");
        openMainWindow();
        // The steps of runList are spelled out here, because that helper demands the message of a
        // successful update.
        main_->Combo1->setText(QStringLiteral("site"));
        main_->RichTextBox1->setText(QStringLiteral("新しい"));
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        QCOMPARE(world_->dialogs.messages.size(), 1u);
        const QString message = world_->dialogs.messages[0].text;
        QVERIFY2(message.startsWith(QStringLiteral("履歴に書き込めません：") + q(blocker)), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("何も変更していません。")), qPrintable(message));
        // Checking all three pages shows that the history is tried before the first page is
        // written, not between pages.
        for (const auto& [name, path] : pages)
            QCOMPARE(readBytes(path), oldPages_.at(name));
    }

    void aBatchIsOneRunThatOneUndoTakesBack() {
        // The same three pages are written to two folders, so the batch has six pages, and equal
        // file names in different folders must be kept apart.
        auto first = writePages("first");
        auto second = writePages("second");
        storeListOver("one", "first");
        storeListOver("two", "second");
        // One row names the batch and one row for each list makes it a member; the column フォルダ
        // holds the name of the list here, not a path.
        world_->store->Execute("INSERT INTO 一括 (名称,フラグ) VALUES(?,'html') ;", {"nightly"});
        for (const char* member : {"one", "two"})
            world_->store->Execute("INSERT INTO 組 (名称,フォルダ) VALUES(?,?) ;", {"nightly", member});
        openMainWindow();
        QTest::mouseClick(main_->Command5, Qt::LeftButton);
        auto* batch = shownWindow<sorvane::Form4>("Form4");
        QVERIFY(batch != nullptr);
        QVERIFY(batch->Combo1->setText(QStringLiteral("nightly")));
        QTest::mouseClick(batch->Command2, Qt::LeftButton);
        QCOMPARE(world_->dialogs.messages.back().text,
                 QStringLiteral("更新終了！！\n更新したページ：6 件、すでに最新かブロックのないページ：0 件、"
                                "更新できなかったページ：0 件"));
        world_->dialogs.messages.clear();
        // Shows that the batch did change the page, so the comparison with the old bytes at the
        // end proves an undo.
        QVERIFY(readBytes(first["a.html"]) != oldPages_.at("a.html"));

        // Read from the program folder directly, so the stored run is checked apart from how the
        // window shows it.
        auto runs = history::RunHistory(world_->programFolder).runs();
        // Two lists were updated, yet one run is recorded, which is what lets a single undo cover
        // both folders.
        QCOMPARE(runs.size(), 1u);
        QCOMPARE(runs[0].kind, std::string(history::kRunOfBatch));
        QCOMPARE(runs[0].name, std::string("nightly"));
        QCOMPARE(runs[0].pages.size(), 6u);

        HistoryWindow* window = openHistory();
        QVERIFY(window != nullptr);
        QCOMPARE(cell(window, 0, 2), QStringLiteral("一括更新"));
        QCOMPARE(cell(window, 0, 3), QStringLiteral("nightly"));
        world_->dialogs.answers.push_back(true);
        QTest::mouseClick(window->undoButton, Qt::LeftButton);
        QCOMPARE(world_->dialogs.questions.back().text,
                 QStringLiteral("No.1 の 6 件のページを元に戻します。よろしいですか？"));
        // Pointers are listed so that the two maps are not copied into the loop's list.
        for (const auto* pages : {&first, &second}) {
            for (const auto& [name, path] : *pages)
                QCOMPARE(readBytes(path), oldPages_.at(name));
        }
    }
};

// Supplies main() with the application object that widgets need, then runs the tests. The moc
// output is included after the class because Q_OBJECT stands in a source file and the generated
// code needs the full class definition.
QTEST_MAIN(HistoryWindowTest)
#include "HistoryWindowTest.moc"
