/*
 * Checks the program's own widgets and its start-up helpers on real Qt windows. The widget tests
 * set a text or cells, send events and read the result back, in places by comparing painted images
 * or a second widget. The store tests run openStoreAtStart() on temporary program folders with
 * scripted answers, then look at the messages and at the files left. Slots ending in _data supply
 * the rows for the test of the same name. The Japanese translations are installed on the one
 * application object, so they can outlast the test that installs them.
 */
#include "support/AsUser.h"
#include "support/Screenshots.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "support/WindowTestWorld.h"

#include "platform/BusyRepainter.h"
#include "platform/Dialogs.h"
#include "platform/DropDownList.h"
#include "platform/FlexGrid.h"
#include "platform/JapaneseTranslations.h"
#include "platform/LinePreview.h"
#include "platform/RichTextBox.h"
#include "platform/StoreStartup.h"

#include "files/ProgramFolderLock.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <sys/stat.h>

#include <filesystem>

using namespace testing_support;

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    void inputDuringABusyOperationIsRefusedWithATipAndNotActedOnAfter() {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("履歴"), &window);
        window.show();
        int clicked = 0;
        connect(button, &QPushButton::clicked, [&clicked] { ++clicked; });
        const QPointF inside(5, 5);
        {
            platform::BusyRepainter busy(&window);
            // postEvent() only queues the event and takes ownership of it, hence the `new`. A
            // button clicks on release, so the press and the release are both needed for a click
            // that could slip through.
            QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, inside, inside, inside,
                                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, inside, inside, inside,
                                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        }
        // Nothing runs the event loop between the posting and the end of the block, so the waiting
        // input must be refused while `busy` is destroyed. Had it stayed in the queue,
        // processEvents() below would deliver it and count a click.
        QCOMPARE(QToolTip::text(), QString::fromUtf8(platform::BusyRepainter::refusalText()));
        QCoreApplication::processEvents();
        QCOMPARE(clicked, 0);
        // Once the operation is over, a click acts again.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked, 1);
    }

    // Qt Test calls initTestCase() before the first test wherever it stands in the class, so all
    // tests measure and paint with the same fonts.
    void initTestCase() { useProgramFonts(); }

    void theRichTextBoxHandsOutCrLfBetweenLines_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        // A break at the very end is kept as a break, so the text read ends in CR LF too.
        QTest::newRow("cr after each line") << QStringLiteral("a\rb\rc\r") << QStringLiteral("a\r\nb\r\nc\r\n");
        QTest::newRow("lf") << QStringLiteral("a\nb") << QStringLiteral("a\r\nb");
        QTest::newRow("crlf") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb");
        QTest::newRow("empty") << QString() << QString();
    }

    void theRichTextBoxHandsOutCrLfBetweenLines() {
        QFETCH(QString, written);
        QFETCH(QString, read);
        platform::RichTextBox box;
        box.setText(written);
        QCOMPARE(box.text(), read);
    }

    void theLinePreviewReadsLikeTheRichTextBox_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::addColumn<int>("lines");
        // Three breaks make four lines: the empty one after the last break counts. An empty text
        // likewise has one line, not none.
        QTest::newRow("cr after each line") << QStringLiteral("a\rb\rc\r") << QStringLiteral("a\r\nb\r\nc\r\n") << 4;
        QTest::newRow("lf") << QStringLiteral("a\nb") << QStringLiteral("a\r\nb") << 2;
        QTest::newRow("crlf") << QStringLiteral("日本\r\n語") << QStringLiteral("日本\r\n語") << 2;
        // CR LF is one break, but LF CR is two. The text splits into CR, CR LF, LF and CR: four
        // breaks and five lines, two of them empty.
        QTest::newRow("all three, and lf cr")
            << QStringLiteral("a\r\r\nb\n\rc") << QStringLiteral("a\r\n\r\nb\r\n\r\nc") << 5;
        QTest::newRow("empty") << QString() << QString() << 1;
        // Shown cut short, but read whole.
        const QString longLine = QString(100'000, QChar(u'x')) + QStringLiteral("日本");
        QTest::newRow("very long line") << longLine + QStringLiteral("\nend") << longLine + QStringLiteral("\r\nend")
                                        << 2;
    }

    void theLinePreviewReadsLikeTheRichTextBox() {
        QFETCH(QString, written);
        QFETCH(QString, read);
        QFETCH(int, lines);
        platform::LinePreview box;
        // A longer text before: nothing of it may stay behind.
        box.setText(QStringLiteral("first\nsecond\r\nthird line, longer than the rest\n"));
        box.setText(written);
        QCOMPARE(box.text(), read);
        QCOMPARE(box.lineCount(), lines);
        platform::RichTextBox rich;
        rich.setText(written);
        // The expected text could be wrong for both boxes alike, so the preview is also held
        // against the box it has to read like.
        QCOMPARE(box.text(), rich.text());
        // UTF-8 bytes come in by another method but must give the same text and the same count of
        // lines.
        box.setUtf8Text(written.toStdString());
        QCOMPARE(box.text(), read);
        QCOMPARE(box.lineCount(), lines);
    }

    void theLinePreviewScrollsByWheelAndKeysToItsLastLine() {
        QStringList numbered;
        for (int n = 1; n <= 1000; ++n)
            numbered << QStringLiteral("line %1").arg(n);
        platform::LinePreview box;
        box.resize(200, 120);
        box.show();
        box.setText(numbered.join(QChar(u'\n')));
        QVERIFY(box.verticalScrollBar()->isVisible());
        box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // as the box it is compared with below
        const int shown = box.visibleLineCount();
        // A guard for the steps below: the box must show several lines, yet few enough that a
        // wheel step, a line and a page each move it without reaching an end.
        QVERIFY(shown > 3 && shown < 20);
        QCOMPARE(box.firstVisibleLine(), 0);

        // An angle of -120 is one notch of a usual wheel, turned towards the user. It must scroll
        // as many lines as the system setting says.
        QWheelEvent wheel(QPointF(50, 50), box.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box.viewport(), &wheel);
        QCOMPARE(box.firstVisibleLine(), QApplication::wheelScrollLines());
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(box.firstVisibleLine(), QApplication::wheelScrollLines() + 1);

        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
        // The last line stands at the bottom, with no empty space after it: if 7 lines fit, the
        // first one in sight is 993, counted from 0.
        QCOMPARE(box.firstVisibleLine() + shown, 1000);
        // The box at the end looks just like a box holding only the lines it shows.
        platform::LinePreview tail;
        tail.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        tail.resize(box.size());
        tail.setText(numbered.mid(1000 - shown).join(QStringLiteral("\r\n")));
        tail.show();
        const QImage atEnd = box.viewport()->grab().toImage();
        QCOMPARE(atEnd, tail.viewport()->grab().toImage());

        QTest::keyClick(&box, Qt::Key_PageUp);
        // A page is exactly the lines in sight: with 7 shown, 993 goes back to 986, and no line is
        // skipped or repeated.
        QCOMPARE(box.firstVisibleLine(), 1000 - 2 * shown);
        QTest::keyClick(&box, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(box.firstVisibleLine(), 0);
        // Also proves that the pictures compared above show the text: two blank ones would have
        // matched as well.
        QVERIFY(box.viewport()->grab().toImage() != atEnd);

        // A new text shows from its top.
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
        box.setText(numbered.join(QChar(u'\r')));
        QCOMPARE(box.firstVisibleLine(), 0);
    }

    void theWidestLineInSightCanBeScrolledIntoView() {
        // The line of most characters is not the widest one: the box must still reach the
        // end of the wide one once it has been in sight.
        const QString narrow(60, QChar(u'i'));
        const QString wide(30, QChar(u'W'));
        platform::LinePreview box;
        box.resize(200, 120);
        const QFontMetricsF metrics(box.font());
        // The test means something only if the 30 wide letters really take more room than the 60
        // narrow ones in this font, by over 40 pixels.
        QVERIFY(metrics.horizontalAdvance(narrow) + 40 < metrics.horizontalAdvance(wide));
        box.setText(narrow + QChar(u'\n') + wide);
        box.show();
        QCoreApplication::processEvents(); // settled, before the wide line is first painted
        // grab() paints the lines in sight, which is when the wide one can be measured. The events
        // are processed once more afterwards, so that a change of the scroll range put off until
        // then takes effect before it is read.
        box.viewport()->grab();
        QCoreApplication::processEvents();
        QScrollBar* bar = box.horizontalScrollBar();
        // The largest scroll value plus the width of the viewport is the farthest point that can
        // be shown. A line of 500 pixels in a viewport of 200 needs a maximum of at least 300.
        QVERIFY(bar->maximum() + box.viewport()->width() >= metrics.horizontalAdvance(wide));
        QTest::keyClick(&box, Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(&box, Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
    }

    void settingTheListTextRaisesClickAlsoForTheChosenItem() {
        platform::DropDownList list;
        list.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
        QSignalSpy clicks(&list, &platform::DropDownList::clicked);
        QVERIFY(list.setText(QStringLiteral("a")));
        QVERIFY(list.setText(QStringLiteral("a")));
        // Of two items with the same text the first is chosen. The second call changed nothing and
        // still raised a click, so callers may rely on the signal to load the item again.
        QCOMPARE(list.currentIndex(), 0);
        QCOMPARE(clicks.count(), 2);
        // A text not in the list returns false, raises no click and drops the earlier choice
        // instead of keeping it.
        QVERIFY(!list.setText(QStringLiteral("missing")));
        QVERIFY(list.text().isEmpty());
        QCOMPARE(clicks.count(), 2);
    }

    void theGridKeepsTextsAndColoursOfItsCells() {
        platform::FlexGrid grid(3);
        grid.setRows(3);
        grid.setTextMatrix(0, 1, QStringLiteral("名称"));
        grid.setRow(2);
        grid.setCol(0);
        QCOMPARE(grid.CellBackColor(), 0);
        // The colour goes to the cell at the current row and column, here (2, 0). Moving to column
        // 1 and back shows that it belongs to the cell and not to the position.
        grid.setCellBackColor(255);
        grid.setCol(1);
        grid.setText(QStringLiteral("x"));
        QCOMPARE(grid.TextMatrix(2, 1), QStringLiteral("x"));
        grid.setCol(0);
        QCOMPARE(grid.CellBackColor(), 255);
        // A row beyond the last is ignored: the current row stays 2 instead of moving to the
        // nearest valid one or to none.
        grid.setRow(99);
        QCOMPARE(grid.Row(), 2);
        // Clear() empties texts and colours, those of row 0 included, but keeps the number of
        // rows.
        grid.Clear();
        QCOMPARE(grid.Rows(), 3);
        QVERIFY(grid.TextMatrix(0, 1).isEmpty() && grid.TextMatrix(2, 1).isEmpty());
        grid.setRow(2);
        QCOMPARE(grid.CellBackColor(), 0);
    }

    void aMissingStoreIsMadeOnlyWhenTheUserSaysYes() {
        TempFolder folder;
        files::ProgramFolder programFolder(folder.path());
        ScriptedDialogs dialogs;
        dialogs.answers = {false};
        QVERIFY(!platform::openStoreAtStart(programFolder, dialogs));
        QVERIFY(!exists(folder.at("data.mdb")));
        QVERIFY(dialogs.messages.back().text.contains(QString::fromStdString(folder.at("data.mdb"))));
        // The same folder is tried again after the refusal, which also shows that saying no leaves
        // nothing behind to stop a later yes.
        dialogs.answers = {true};
        QVERIFY(platform::openStoreAtStart(programFolder, dialogs));
        QVERIFY(exists(folder.at("data.mdb")) && exists(folder.at("data.ini")));
    }

    void noStoreIsMadeWhileAnotherOperationHoldsTheFolder() {
        TempFolder folder;
        files::ProgramFolder programFolder(folder.path());
        // The lock lives in `held` and must last until openStoreAtStart() has returned. The user
        // says yes, so the lock is the one thing that stands in the way of making the store.
        auto held = files::ProgramFolderLock::acquire(programFolder);
        QVERIFY(std::holds_alternative<files::ProgramFolderLock>(held));
        ScriptedDialogs dialogs;
        dialogs.answers = {true};
        QVERIFY(!platform::openStoreAtStart(programFolder, dialogs));
        QVERIFY(!exists(folder.at("data.mdb")) && !exists(folder.at("data.ini")));
        const QString said = dialogs.messages.back().text;
        QVERIFY2(said.contains(QString::fromStdString(folder.path())) && said.contains(QStringLiteral("実行中")),
                 qPrintable(said));
    }

    void aProgramFolderThatCannotBeWrittenIsNamedAtStart() {
        // Root may write whatever the permission bits say, so the check needs an ordinary user,
        // and only root can switch to one.
        if (!runningAsRoot())
            QSKIP("needs root to drop to an ordinary user");
        TempFolder folder;
        files::ProgramFolder programFolder(folder.path());
        store::initializeStore(programFolder);
        // The message names the folder with links resolved, so the expected path is resolved as
        // well, before the rights are changed.
        const QString folderPath = QString::fromStdString(std::filesystem::canonical(folder.path()).string());
        giveToNobody(folder.path());
        // Mode 0555 takes the right to write even from the owner, which the folder's new owner
        // would otherwise have. The store was made before this, so opening it is what fails.
        chmod(folder.path().c_str(), 0555);
        int result = runAsNobody([&] {
            ScriptedDialogs dialogs;
            // The result tells the failures apart: 1 for a store that opened or a count of
            // messages other than one, 2 for a message with the wrong words.
            if (platform::openStoreAtStart(programFolder, dialogs) || dialogs.messages.size() != 1)
                return 1;
            const QString said = dialogs.messages[0].text;
            return said.contains(folderPath) && said.contains(QStringLiteral("書き込めない")) ? 0 : 2;
        });
        QCOMPARE(result, 0);
    }

    void aStoreThatCannotBeOpenedIsNamedAndLeftAsItWas_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<QString>("says");
        QTest::newRow("wrong password") << "not the one" << false << "パスワードが違うか";
        // With the store cut to zero bytes the password plays no part, and the message must speak
        // of damage instead of a wrong password.
        QTest::newRow("emptied store") << "any password" << true << "壊れています";
    }

    void aStoreThatCannotBeOpenedIsNamedAndLeftAsItWas() {
        QFETCH(QString, password);
        QFETCH(bool, emptied);
        QFETCH(QString, says);
        TempFolder folder;
        files::ProgramFolder programFolder(folder.path());
        store::initializeStore(programFolder);
        if (emptied)
            folder.write("data.mdb", "");
        // Read after the optional emptying, so that the comparison at the end holds for both rows.
        std::string bytes = readBytes(folder.at("data.mdb"));
        folder.write("data.ini", "[store]\npassword=" + password.toStdString() + "\n");
        ScriptedDialogs dialogs;
        QVERIFY(!platform::openStoreAtStart(programFolder, dialogs));
        QCOMPARE(dialogs.messages.size(), 1u);
        QVERIFY(dialogs.messages[0].text.contains(QString::fromStdString(folder.at("data.mdb"))));
        QVERIFY2(dialogs.messages[0].text.contains(says), qPrintable(dialogs.messages[0].text));
        // The offer to make a new store is for a missing file. One that is there but cannot be
        // opened must not lead to a question whose yes could replace it.
        QVERIFY(dialogs.questions.empty());
        QCOMPARE(readBytes(folder.at("data.mdb")), bytes);
    }

    void qtsOwnWordsAreJapanese() {
        QVERIFY2(platform::installJapaneseTranslations(*QCoreApplication::instance()),
                 "Qt's Japanese translations are missing (Debian package qt6-translations-l10n)");
        auto box = platform::makeMessageBox(nullptr, QStringLiteral("abc を削除しますか？"),
                                            QStringLiteral("メッセージ"), QMessageBox::Yes | QMessageBox::No);
        // Compares the start only, since a button's text may go on after the word, for example
        // with its shortcut letter.
        QVERIFY(box->button(QMessageBox::Yes)->text().startsWith(QStringLiteral("はい")));
        QVERIFY(box->button(QMessageBox::No)->text().startsWith(QStringLiteral("いいえ")));
        box->show();
        saveScreenshot(box.get(), QStringLiteral("japanese-question"));

        QFileDialog picker;
        // Only Qt's own dialog is built from widgets that findChild() can reach, with words that
        // come from Qt's translations; a native one would have neither.
        picker.setOption(QFileDialog::DontUseNativeDialog);
        picker.setFileMode(QFileDialog::Directory);
        picker.show();
        const auto* lookIn = picker.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        QVERIFY(lookIn != nullptr);
        QVERIFY2(!lookIn->text().contains(QStringLiteral("Look in")), qPrintable(lookIn->text()));
        saveScreenshot(&picker, QStringLiteral("japanese-folder-picker"));

        platform::RichTextBox text;
        // createStandardContextMenu() leaves the menu to its caller, so the pointer must own it.
        std::unique_ptr<QMenu> menu(text.createStandardContextMenu());
        QStringList english = {QStringLiteral("&Undo"), QStringLiteral("&Redo"),  QStringLiteral("Cu&t"),
                               QStringLiteral("&Copy"), QStringLiteral("&Paste"), QStringLiteral("Select All")};
        int items = 0;
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            ++items;
            QVERIFY2(!english.contains(action->text()), qPrintable(action->text()));
        }
        // A menu without items would pass the loop unchecked; the count rules that out.
        QVERIFY(items >= 5);
    }

    void aMessageBoxLeavesRoomToReadItsTitle() {
        const QString title = QStringLiteral("メッセージ");
        auto box = platform::makeMessageBox(nullptr, QStringLiteral("更新終了！！"), title, QMessageBox::Ok);
        box->show();
        // The title bar draws its text larger and bold, beside the window's own buttons.
        QFont titleFont = box->font();
        titleFont.setBold(true);
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
        // The title in the larger bold font plus 96 pixels beside it must fit: a title 100 pixels
        // wide asks for a box of at least 196. The short message alone need not make the box that
        // wide.
        QVERIFY2(box->width() >= QFontMetrics(titleFont).horizontalAdvance(title) + 3 * 32,
                 qPrintable(QString::number(box->width())));
        saveScreenshot(box.get(), QStringLiteral("message-box-title"));
    }

    void tabLeavesTheRichTextBoxAndTheGrid() {
        QWidget window;
        auto* before = new QLineEdit(&window);
        auto* text = new platform::RichTextBox(&window);
        auto* grid = new platform::FlexGrid(2, &window);
        auto* after = new QLineEdit(&window);
        grid->setRows(3);
        QWidget::setTabOrder(before, text);
        QWidget::setTabOrder(text, grid);
        QWidget::setTabOrder(grid, after);
        window.show();
        // Keyboard focus is held only in an active window; without this and the wait after it, the
        // hasFocus() checks could fail for reasons that have nothing to do with Tab.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        text->setFocus();
        // A text box would normally take Tab as a character and a grid would move to its next
        // cell. Both must pass it on, or a keyboard user could not get out of them.
        QTest::keyClick(text, Qt::Key_Tab);
        QVERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(after->hasFocus());
        QTest::keyClick(after, Qt::Key_Backtab);
        QTest::keyClick(grid, Qt::Key_Backtab);
        QVERIFY(text->hasFocus());
        // The focus could have moved on and a tab still been typed; the empty text shows that none
        // was.
        QCOMPARE(text->text(), QString());
    }

    void keysMoveTheGridsRowAndSpaceClicksIt() {
        platform::FlexGrid grid(2);
        grid.setRows(4);
        grid.show();
        QSignalSpy clicks(&grid, &platform::FlexGrid::clicked);
        grid.setRow(1);
        grid.setCol(0);
        grid.setColSel(1);
        // Two steps from row 1 lead to row 3, the last of four counted from 0. Moving alone raises
        // no click, so looking through the rows by key sets nothing off until Space is pressed.
        QTest::keyClick(&grid, Qt::Key_Down);
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.Row(), 3);
        QCOMPARE(clicks.count(), 0);
        QTest::keyClick(&grid, Qt::Key_Up);
        QTest::keyClick(&grid, Qt::Key_Space);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(grid.Row(), 2);
    }
};

QTEST_MAIN(PlatformTest)
#include "PlatformTest.moc"
