#include "support/Screenshots.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "support/WindowTestWorld.h"

#include "platform/PrefixFolderDialog.h"
#include "platform/StoreStartup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

using namespace testing_support;

namespace {

const std::string kAccessFile = std::string(ACCESS_FIXTURES) + "/access2003.mdb";
const std::vector<std::string> kRoots{"C:", "D:", "\\\\server\\share"};

/// A program folder whose data.mdb is an Access file of the earlier programs.
struct AccessProgramFolder {
    AccessProgramFolder() { program.write("data.mdb", readBytes(kAccessFile)); }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(program.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder program;
    store::ProgramFolder folder{program.path()};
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
        world.dialogs.prefixFolders = {
            std::vector<store::PrefixMapping>{{"C:", "/srv/c"}, {"\\\\server\\share", "/mnt"}}};
        auto store = platform::openStoreAtStart(world.folder, world.dialogs);
        QVERIFY(store);
        QCOMPARE(world.dialogs.questions.size(), 1u);
        QVERIFY(
            world.dialogs.questions[0].text.endsWith(QStringLiteral("以前の形式のデータファイルです。変換しますか？")));
        QCOMPARE(world.dialogs.prefixRootsAsked, std::vector<std::vector<std::string>>{kRoots});
        QCOMPARE(readBytes(world.program.at("data.mdb.access")), readBytes(kAccessFile));
        QCOMPARE(world.entries(), (std::vector<std::string>{"data.ini", "data.mdb", "data.mdb.access"}));

        auto& lists = store->OpenRecordset("SELECT 名称,コンテンツ FROM リスト ORDER BY ID ;");
        QCOMPARE(lists.RecordCount(), 4l);
        QCOMPARE(lists.text(1), std::string("/srv/c/site/parts/menu.txt"));
        auto& folders = store->OpenRecordset("SELECT フォルダ FROM フォルダ WHERE 名称 = ? ;", {"フッター"});
        QCOMPARE(folders.text(0), std::string("/mnt/www/"));

        // What was brought over, where the old file is, and the path left without a folder.
        QCOMPARE(world.dialogs.messages.size(), 1u);
        const QString said = world.dialogs.messages[0].text;
        QVERIFY2(said.contains(QStringLiteral("リスト 4 件")) &&
                     said.contains(QString::fromStdString(world.program.at("data.mdb.access"))) &&
                     said.contains(QStringLiteral("D:/データ/①.txt")),
                 qPrintable(said));
    }

    void aKeptFileOfAnEarlierConversionIsNotOverwritten() {
        AccessProgramFolder world;
        world.program.write("data.mdb.access", "kept before");
        world.dialogs.answers = {true};
        world.dialogs.prefixFolders = {std::vector<store::PrefixMapping>{}};
        QVERIFY(platform::openStoreAtStart(world.folder, world.dialogs));
        QCOMPARE(readBytes(world.program.at("data.mdb.access")), std::string("kept before"));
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
        const std::string cut = readBytes(kAccessFile).substr(0, 40 * 4096);
        world.program.write("data.mdb", cut);
        world.dialogs.answers = {true};
        QVERIFY(!platform::openStoreAtStart(world.folder, world.dialogs));
        QCOMPARE(world.entries(), std::vector<std::string>{"data.mdb"});
        QCOMPARE(readBytes(world.program.at("data.mdb")), cut);
        const QString said = world.dialogs.messages.at(0).text;
        QVERIFY2(said.contains(QStringLiteral("壊れています")), qPrintable(said));
    }

    void thePrefixDialogGivesTheFoldersPickedForItsRoots() {
        ScriptedDialogs dialogs;
        dialogs.folders = {QStringLiteral("/srv/www"), QStringLiteral("/mnt/share")};
        platform::PrefixFolderDialog dialog(kRoots, dialogs);
        dialog.show();
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Root2"))->text(), QStringLiteral("\\\\server\\share"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Browse0")), Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Browse2")), Qt::LeftButton);
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("Folder0"))->text(), QStringLiteral("/srv/www"));
        QVERIFY(dialog.findChild<QLineEdit*>(QStringLiteral("Folder1"))->text().isEmpty());
        saveScreenshot(&dialog, QStringLiteral("prefix_folder_dialog"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
        const auto chosen = dialog.mappings();
        QCOMPARE(chosen.size(), 2u);
        QCOMPARE(chosen[0].windowsPrefix, std::string("C:"));
        QCOMPARE(chosen[0].folder, std::string("/srv/www"));
        QCOMPARE(chosen[1].windowsPrefix, std::string("\\\\server\\share"));
        QCOMPARE(chosen[1].folder, std::string("/mnt/share"));
        QVERIFY(dialogs.unusedAnswers().isEmpty());
    }
};

QTEST_MAIN(AccessOfferTest)
#include "AccessOfferTest.moc"
