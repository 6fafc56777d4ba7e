/*
 * Clicks through the main window and checks its undo button against the page files on disk, the
 * messages shown and the page the window moves to. Each test gets a fresh world from init; most
 * then collect three pages, click Command2 to update and Command7 to take updates back. The
 * dialogs are scripted, so a folder or an answer has to be queued before the click that asks for
 * it. Messages pile up in the same script until takeMessages empties them.
 */
#include "support/Screenshots.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "support/WindowTestWorld.h"

#include "tekmiro/Form1.h"

#include <QTest>

#include <memory>

using namespace testing_support;
using tekmiro::Form1;
using Shown = ScriptedDialogs::Shown;
using Messages = std::vector<Shown>;

namespace {

const Shown kCollected{QStringLiteral("ファイル収集完了！！\n収集したページ：3 件"), QString()};

/// Pages of each line-end kind, which 元に戻す must give back byte for byte.
const std::string kOld1 = "<HTML>\r\n<TITLE>old</TITLE>\r\nbody 1\r\n</HTML>";
// The CR LF page above has no line end after its last line, while this LF page and the CR page
// below do, so adding, dropping or converting line ends would show up in the byte comparisons.
const std::string kOld2 = "<HTML>\n<TITLE>old</TITLE>\nbody 2\n</HTML>\n";
const std::string kOld3 = "<HTML>\r<TITLE>old</TITLE>\rbody 3\r</HTML>\r";

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each one. The
// helpers stand in the plain private section so that they are not run as tests themselves.
class UndoWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WindowTestWorld> world_;
    // Built from the store, dialogs and program folder that world_ owns, so it is declared after
    // world_ and goes first when the members are destroyed.
    std::unique_ptr<Form1> window_;

    /// Opens the window on the tree's pages 1.html to 3.html, collected, the first one shown.
    void openOnThreePages() {
        world_->tree.write("1.html", kOld1);
        world_->tree.write("2.html", kOld2);
        world_->tree.write("3.html", kOld3);
        window_ = std::make_unique<Form1>(*world_->store, world_->dialogs, world_->programFolder);
        window_->show();
        // Queued ahead of the clicks, which choose this folder and collect its pages.
        world_->dialogs.folders.push_back(QString::fromStdString(world_->tree.path()));
        click(window_->Command3);
        click(window_->Command4);
        // Taking the message here leaves the list empty, so a test's first takeMessages gives only
        // what its own clicks caused. A failed QCOMPARE returns from this helper, not from the
        // test that called it.
        QCOMPARE(takeMessages(), Messages{kCollected});
    }

    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Hands over the messages and leaves an empty list, so each call gives those since the last
    // one.
    Messages takeMessages() { return std::exchange(world_->dialogs.messages, {}); }

    // Label3 holds the full path; dropping the tree's path leaves the likes of "/3.html". The
    // length dropped is counted in bytes, which fits the text as long as the tree's path is ASCII.
    QString shownInTree() const { return window_->Label3->text().mid(static_cast<int>(world_->tree.path().size())); }

    std::string page(int n) const { return readBytes(world_->tree.at(std::to_string(n) + ".html")); }

    QString pathOf(int n) const { return QString::fromStdString(world_->tree.at(std::to_string(n) + ".html")); }

    /// Clicks 元に戻す, answering its question with `yes`, which must name page `n`.
    void undoAnswering(bool yes, int n) {
        // The answer must be waiting before the click, because the question is asked and answered
        // while the click is handled.
        world_->dialogs.answers.push_back(yes);
        click(window_->Command7);
        QCOMPARE(
            world_->dialogs.questions.back(),
            (Shown{QStringLiteral("最後の更新を元に戻し、次のファイルを更新前の内容に戻します。よろしいですか？\n") +
                       pathOf(n),
                   QString()}));
    }

    static Shown undone(const QString& path) {
        return {QStringLiteral("更新前の内容に戻しました：") + path, QString()};
    }

private slots:
    void initTestCase() { useProgramFonts(); }

    void init() { world_ = std::make_unique<WindowTestWorld>(); }

    void cleanup() {
        // The window goes before the store it was built on. The world itself stays until the next
        // init, so its dialogs can still be asked about leftover answers.
        window_.reset();
        world_->store.reset();
        const QString unused = world_->dialogs.unusedAnswers();
        // An answer left in the queue means that a question the test counted on was never asked.
        QVERIFY2(unused.isEmpty(), qPrintable(unused));
    }

    void theUndoButtonTakesAFreePlaceAndStartsDisabled() {
        window_ = std::make_unique<Form1>(*world_->store, world_->dialogs, world_->programFolder);
        window_->show();
        QCOMPARE(window_->size(), QSize(585, 377));
        QCOMPARE(window_->Command7->text(), QStringLiteral("元に戻す"));
        QVERIFY(!window_->Command7->isEnabled());
        verifyPlaces(window_.get(), {{"Command7", {120, 72, 60, 17}},
                                     {"Command4", {184, 72, 41, 17}},
                                     {"Command2", {384, 344, 89, 25}},
                                     {"Line3", {8, 64, 217, 1}},
                                     {"Line5", {8, 96, 217, 1}}});
        // The fixed places above cover the near neighbours; this loop compares the button with
        // every visible direct child. A child counts as visible only once the window is shown, so
        // without show() the loop would skip them all and pass.
        const QRect own = window_->Command7->geometry();
        for (QWidget* other : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != window_->Command7 && other->isVisible())
                QVERIFY2(!other->geometry().intersects(own), qPrintable(other->objectName()));
        }
    }

    void undoTakesTheUpdatesBackOneAtATimeAndStepsBackToEachPage() {
        openOnThreePages();
        QVERIFY(!window_->Command7->isEnabled());
        // Each update rewrites the shown page and steps on, so two clicks change 1.html and 2.html
        // and leave 3.html shown, untouched.
        click(window_->Command2);
        click(window_->Command2);
        QCOMPARE(shownInTree(), QStringLiteral("/3.html"));
        // Kept to show that undoing page 2 leaves page 1 updated, and that a later update gives
        // the same bytes again.
        const std::string new1 = page(1);
        QVERIFY(new1 != kOld1 && page(2) != kOld2);
        QVERIFY(window_->Command7->isEnabled());
        saveScreenshot(window_.get(), QStringLiteral("tekmiro-undo"));

        // No to the question writes nothing.
        undoAnswering(false, 2);
        QCOMPARE(takeMessages(), Messages{});
        QVERIFY(page(2) != kOld2);
        QCOMPARE(shownInTree(), QStringLiteral("/3.html"));

        // The newest update comes back first: page 2 now, page 1 at the next click.
        undoAnswering(true, 2);
        QCOMPARE(takeMessages(), Messages{undone(pathOf(2))});
        QCOMPARE(page(2), kOld2);
        QCOMPARE(page(1), new1);
        QCOMPARE(page(3), kOld3);
        QCOMPARE(shownInTree(), QStringLiteral("/2.html"));
        // The text box has to be loaded again too, not just the path label.
        QVERIFY(window_->RichTextBox1->text().contains(QStringLiteral("body 2")));
        QVERIFY(window_->Command7->isEnabled());

        undoAnswering(true, 1);
        QCOMPARE(page(1), kOld1);
        QCOMPARE(page(2), kOld2);
        QCOMPARE(shownInTree(), QStringLiteral("/1.html"));
        // Both updates are taken back, so the button goes off again.
        QVERIFY(!window_->Command7->isEnabled());
        QCOMPARE(takeMessages(), Messages{undone(pathOf(1))});

        // The page is current again: updating it anew works as the first time.
        click(window_->Command2);
        QCOMPARE(page(1), new1);
        QCOMPARE(shownInTree(), QStringLiteral("/2.html"));
    }

    void aPageChangedSinceItsUpdateIsNamedAndLeftAlone() {
        openOnThreePages();
        click(window_->Command2);
        // These bytes are neither the old page nor what the update wrote, so putting the old page
        // back would lose the edit.
        const std::string edited = "edited by hand\r\n";
        world_->tree.write("1.html", edited);
        undoAnswering(true, 1);
        QCOMPARE(takeMessages(),
                 (Messages{{QStringLiteral("更新のあとでファイルが変わったため、元に戻しませんでした：") +
                                QString::fromStdString(world_->tree.at("1.html")),
                            QString()}}));
        QCOMPARE(page(1), edited);
        QCOMPARE(shownInTree(), QStringLiteral("/1.html"));
        // The refused update is dropped from the list, so the button goes off although nothing was
        // restored.
        QVERIFY(!window_->Command7->isEnabled());
    }

    void anUnwritableHistoryRefusesTheUpdateAndLeavesThePage() {
        openOnThreePages();
        // A file where the history folder belongs: no run folder can be made in it.
        world_->program.write("history", "not a folder");
        // The old page has to be in the history before the new one is written, so a failing
        // history stops the update before it touches the page.
        click(window_->Command2);
        Messages shown = takeMessages();
        QCOMPARE(shown.size(), 1u);
        // Only the start of the message is compared; whatever follows the path is left open.
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("履歴に書き込めません：") +
                                          QString::fromStdString(world_->programFolder.file("history"))),
                 qPrintable(shown[0].text));
        QCOMPARE(page(1), kOld1);
        QCOMPARE(shownInTree(), QStringLiteral("/1.html"));
        QVERIFY(!window_->Command7->isEnabled());
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(UndoWindowTest)
#include "UndoWindowTest.moc"
