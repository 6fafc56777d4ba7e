/*
 * Checks what the program does at start when its data.mdb is an Access file: it asks, lets the
 * user give folders for the Windows roots, converts the file and keeps the old one beside it. The
 * start-up tests put the fixture into a temporary folder, script the answers, call
 * openStoreAtStart() and then compare the files and the messages. Answers must be set before the
 * call that uses them. Other tests work PrefixFolderDialog through its widgets, found by object
 * name, and the last one gives unlinkedAccessRows() rows made by hand.
 */
#include "support/KeyboardAndNames.h"
#include "support/Screenshots.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "support/WindowTestWorld.h"

#include "platform/PrefixFolderDialog.h"
#include "platform/StoreStartup.h"
#include "platform/UnlinkedAccessRows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

using namespace testing_support;

namespace {

const std::string kAccessFile = std::string(ACCESS_FIXTURES) + "/access2003.mdb";
// The roots expected from the fixture, in the order the dialog gets them. The position is also the
// number in the widget names: Root2, Browse2 and Folder2 belong to the share.
const std::vector<std::string> kRoots{"C:", "D:", "\\\\server\\share"};

/// A program folder whose data.mdb is an Access file of the earlier programs.
struct AccessProgramFolder {
    // The body runs after the members below are initialised, so the temporary folder exists when
    // the file is written into it. `folder` takes its path from `program`, which must therefore
    // stay declared first.
    AccessProgramFolder() { program.write("data.mdb", readBytes(kAccessFile)); }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(program.path()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives names in no fixed order; sorting lets the tests compare whole
        // lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder program;
    files::ProgramFolder folder{program.path()};
    ScriptedDialogs dialogs;
};

} // namespace

class AccessOfferTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useProgramFonts(); }

    void yesConvertsTheFileAndKeepsItBeside() {
        AccessProgramFolder world;
        world.dialogs.answers = {true};
        // D: gets no folder although it is asked for, so that a path beneath it is left over for
        // the closing message to name.
        world.dialogs.prefixFolders = {
            std::vector<accessdb::PrefixMapping>{{"C:", "/srv/c"}, {"\\\\server\\share", "/mnt"}}};
        auto store = platform::openStoreAtStart(world.folder, world.dialogs);
        QVERIFY(store);
        QCOMPARE(world.dialogs.questions.size(), 1u);
        QVERIFY(
            world.dialogs.questions[0].text.endsWith(QStringLiteral("以前の形式のデータファイルです。変換しますか？")));
        QCOMPARE(world.dialogs.prefixRootsAsked, std::vector<std::vector<std::string>>{kRoots});
        QCOMPARE(readBytes(world.program.at("data.mdb.access")), readBytes(kAccessFile));
        // The list is exact, so a temporary file left behind by the conversion would fail here
        // too.
        QCOMPARE(world.entries(), (std::vector<std::string>{"data.ini", "data.mdb", "data.mdb.access"}));

        auto& lists = store->OpenRecordset("SELECT 名称,コンテンツ FROM リスト ORDER BY ID ;");
        QCOMPARE(lists.RecordCount(), 4l);
        // Columns count from 0, so this is コンテンツ of the list with the lowest ID. C: has become
        // /srv/c and the rest of the path is written with slashes.
        QCOMPARE(lists.text(1), std::string("/srv/c/site/parts/menu.txt"));
        auto& folders = store->OpenRecordset("SELECT フォルダ FROM フォルダ WHERE 名称 = ? ;", {"フッター"});
        QCOMPARE(folders.text(0), std::string("/mnt/www/"));

        // What was brought over, where the old file is, and the path left without a folder.
        QCOMPARE(world.dialogs.messages.size(), 1u);
        const QString said = world.dialogs.messages[0].text;
        // The label 組み合わせ itself contains 組, but not followed by a space. The negated check thus
        // catches only 組 with a space after it, as in a count like "3 組 ".
        QVERIFY2(said.contains(QStringLiteral("リスト 4 件")) &&
                     said.contains(QStringLiteral("一括更新の組み合わせ ")) && !said.contains(QStringLiteral("組 ")) &&
                     said.contains(QString::fromStdString(world.program.at("data.mdb.access"))) &&
                     said.contains(QStringLiteral("D:/データ/①.txt")),
                 qPrintable(said));
    }

    void aKeptFileOfAnEarlierConversionIsNotOverwritten() {
        AccessProgramFolder world;
        world.program.write("data.mdb.access", "kept before");
        world.dialogs.answers = {true};
        // An empty vector is a dialog accepted with no folder given, and the conversion goes on.
        // It differs from std::nullopt, which stands for a cancelled dialog.
        world.dialogs.prefixFolders = {std::vector<accessdb::PrefixMapping>{}};
        QVERIFY(platform::openStoreAtStart(world.folder, world.dialogs));
        QCOMPARE(readBytes(world.program.at("data.mdb.access")), std::string("kept before"));
        // With data.mdb.access taken, the old file goes to the next name, ending in .2.
        QCOMPARE(readBytes(world.program.at("data.mdb.access.2")), readBytes(kAccessFile));
    }

    void noOrACancelledPrefixDialogQuitsChangingNothing_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("says");
        QTest::newRow("no") << false << "Access";
        QTest::newRow("cancelled prefix dialog") << true << "取りやめました";
    }

    void noOrACancelledPrefixDialogQuitsChangingNothing() {
        QFETCH(bool, yes);
        QFETCH(QString, says);
        AccessProgramFolder world;
        world.dialogs.answers = {yes};
        // After a "no" the prefix dialog must not come up, so nothing is scripted for it. In the
        // other row the check of unusedAnswers() at the end proves that it did come up and was
        // cancelled.
        if (yes)
            world.dialogs.prefixFolders = {std::nullopt};
        QVERIFY(!platform::openStoreAtStart(world.folder, world.dialogs));
        QCOMPARE(world.entries(), std::vector<std::string>{"data.mdb"});
        QCOMPARE(readBytes(world.program.at("data.mdb")), readBytes(kAccessFile));
        QCOMPARE(world.dialogs.messages.size(), 1u);
        const QString said = world.dialogs.messages[0].text;
        QVERIFY2(said.contains(says) && said.contains(QString::fromStdString(world.program.at("data.mdb"))) &&
                     said.contains(QStringLiteral("終了します")),
                 qPrintable(said));
        QVERIFY(world.dialogs.unusedAnswers().isEmpty());
    }

    void aDamagedAccessFileIsNamedAndLeftAsItWas() {
        AccessProgramFolder world;
        // Keeps the first 163840 bytes, so the file starts as the real one does and breaks off
        // later.
        const std::string cut = readBytes(kAccessFile).substr(0, 40 * 4096);
        world.program.write("data.mdb", cut);
        world.dialogs.answers = {true};
        QVERIFY(!platform::openStoreAtStart(world.folder, world.dialogs));
        // Neither data.ini nor data.mdb.access may appear: a conversion that fails leaves the
        // folder as it found it.
        QCOMPARE(world.entries(), std::vector<std::string>{"data.mdb"});
        QCOMPARE(readBytes(world.program.at("data.mdb")), cut);
        const QString said = world.dialogs.messages.at(0).text;
        QVERIFY2(said.contains(QStringLiteral("壊れています")), qPrintable(said));
    }

    void thePrefixDialogGivesTheFoldersPickedForItsRoots() {
        ScriptedDialogs dialogs;
        TempFolder machine;
        const QString www = QString::fromStdString(machine.folder("srv/www"));
        const QString share = QString::fromStdString(machine.folder("mnt/share"));
        // Handed out in the order of the clicks: Browse0 gets the first folder and Browse2 the
        // second.
        dialogs.folders = {www, share};
        platform::PrefixFolderDialog dialog(kRoots, dialogs);
        dialog.show();
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Root2"))->text(), QStringLiteral("\\\\server\\share"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Browse0")), Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Browse2")), Qt::LeftButton);
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("Folder0"))->text(), www);
        QVERIFY(dialog.findChild<QLineEdit*>(QStringLiteral("Folder1"))->text().isEmpty());
        saveScreenshot(&dialog, QStringLiteral("prefix_folder_dialog"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
        const auto chosen = dialog.mappings();
        // Three roots but two mappings, because the empty field of D: is left out. Positions in
        // mappings() therefore differ from those in kRoots: the share is 2 there and 1 here.
        QCOMPARE(chosen.size(), 2u);
        QCOMPARE(chosen[0].windowsPrefix, std::string("C:"));
        QCOMPARE(chosen[0].folder, www.toStdString());
        QCOMPARE(chosen[1].windowsPrefix, std::string("\\\\server\\share"));
        QCOMPARE(chosen[1].folder, share.toStdString());
        QVERIFY(dialogs.unusedAnswers().isEmpty());
    }

    void aFolderCanBeTypedOrClearedAndATypedOneIsChecked_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("says");
        QTest::newRow("not a full path") << "srv/www"
                                         << "「/」で始まるフォルダのパスを入力してください";
        QTest::newRow("missing") << "/no/such/folder/here"
                                 << "フォルダが見つかりません";
        // FILE is a placeholder. The path of a real file is known only once the test has made its
        // temporary folder, so the test swaps it in.
        QTest::newRow("a file") << "FILE"
                                << "フォルダではありません";
    }

    void aFolderCanBeTypedOrClearedAndATypedOneIsChecked() {
        QFETCH(QString, typed);
        QFETCH(QString, says);
        ScriptedDialogs dialogs;
        TempFolder machine;
        if (typed == QStringLiteral("FILE"))
            typed = QString::fromStdString(machine.write("a file", "x"));
        const QString real = QString::fromStdString(machine.folder("site"));
        platform::PrefixFolderDialog dialog(kRoots, dialogs);
        dialog.show();
        auto* first = dialog.findChild<QLineEdit*>(QStringLiteral("Folder0"));
        auto* second = dialog.findChild<QLineEdit*>(QStringLiteral("Folder1"));
        QVERIFY(!first->isReadOnly());
        QTest::keyClicks(first, typed);
        // The two leading spaces are typed on purpose; the mapping read at the end must hold the
        // path without them.
        QTest::keyClicks(second, QStringLiteral("  ") + real);
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OkButton"));
        QTest::mouseClick(ok, Qt::LeftButton);
        // Refused, named, and the dialog stays open for it.
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Rejected));
        // A QDialog that has not been closed also reports Rejected, so it is the visibility that
        // tells a refused OK from a cancelled dialog.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialogs.messages.size(), 1u);
        QVERIFY2(dialogs.messages[0].text.startsWith(QStringLiteral("C: に当たるフォルダ「") + typed) &&
                     dialogs.messages[0].text.contains(says),
                 qPrintable(dialogs.messages[0].text));

        // An empty field is valid and means no folder for that root. Clearing the refused one is
        // enough for OK to succeed, with D: as the single mapping.
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Clear0")), Qt::LeftButton);
        QVERIFY(first->text().isEmpty());
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
        const auto chosen = dialog.mappings();
        QCOMPARE(chosen.size(), 1u);
        QCOMPARE(chosen[0].windowsPrefix, std::string("D:"));
        QCOMPARE(chosen[0].folder, real.toStdString());
    }

    void thePrefixDialogIsUsedByKeyboardAndNamedForScreenReaders() {
        ScriptedDialogs dialogs;
        platform::PrefixFolderDialog dialog(kRoots, dialogs);
        dialog.show();
        const QStringList unnamed = unnamedControls(&dialog);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("Browse2"))->accessibleName(),
                 QStringLiteral("\\\\server\\share に当たるフォルダを選ぶ"));
        // A line edit leaves Escape unhandled, so the key goes on to the dialog, which rejects.
        // The field with the focus must not swallow it.
        QTest::keyClick(dialog.findChild<QLineEdit*>(QStringLiteral("Folder0")), Qt::Key_Escape);
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }

    void theSummaryNamesRowsThatReferToNothing() {
        accessdb::AccessStoreRows rows;
        rows.lists = {{"menu", "html", std::nullopt, std::nullopt, std::nullopt}};
        rows.folders = {{"menu", "C:\\site\\", "含む"}, {"gone", "C:\\old\\", "含む"}};
        rows.batches = {{"nightly", "html"}};
        // The first pair is whole, the second lacks its list and the third its batch. Each broken
        // pair is reported with the side that is missing, after the folder rows; whole rows are
        // not mentioned.
        rows.members = {{"nightly", "menu"}, {"nightly", "removed"}, {"weekly", "menu"}};
        QCOMPARE(platform::unlinkedAccessRows(rows),
                 (QStringList{
                     QStringLiteral("フォルダ C:\\old\\（リスト「gone」がありません）"),
                     QStringLiteral("一括更新の組み合わせ「nightly」と「removed」（リスト「removed」がありません）"),
                     QStringLiteral("一括更新の組み合わせ「weekly」と「menu」（一括更新「weekly」がありません）")}));
    }
};

QTEST_MAIN(AccessOfferTest)
#include "AccessOfferTest.moc"
