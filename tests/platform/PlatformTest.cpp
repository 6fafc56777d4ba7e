#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include "platform/DropDownList.h"
#include "platform/FlexGrid.h"
#include "platform/RichTextBox.h"
#include "platform/StoreStartup.h"

#include <QSignalSpy>
#include <QTest>

using namespace testing_support;

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    void theRichTextBoxHandsOutCrLfBetweenLines_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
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

    void settingTheListTextRaisesClickAlsoForTheChosenItem() {
        platform::DropDownList list;
        list.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
        QSignalSpy clicks(&list, &platform::DropDownList::clicked);
        QVERIFY(list.setText(QStringLiteral("a")));
        QVERIFY(list.setText(QStringLiteral("a")));
        QCOMPARE(list.currentIndex(), 0);
        QCOMPARE(clicks.count(), 2);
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
        grid.setCellBackColor(255);
        grid.setCol(1);
        grid.setText(QStringLiteral("x"));
        QCOMPARE(grid.TextMatrix(2, 1), QStringLiteral("x"));
        grid.setCol(0);
        QCOMPARE(grid.CellBackColor(), 255);
        grid.setRow(99);
        QCOMPARE(grid.Row(), 2);
        grid.Clear();
        QCOMPARE(grid.Rows(), 3);
        QVERIFY(grid.TextMatrix(0, 1).isEmpty() && grid.TextMatrix(2, 1).isEmpty());
        grid.setRow(2);
        QCOMPARE(grid.CellBackColor(), 0);
    }

    void aMissingStoreIsMadeOnlyWhenTheUserSaysYes() {
        TempFolder folder;
        store::ProgramFolder programFolder(folder.path());
        ScriptedDialogs dialogs;
        dialogs.answers = {false};
        QVERIFY(!platform::openStoreAtStart(programFolder, dialogs));
        QVERIFY(!exists(folder.at("data.mdb")));
        QVERIFY(dialogs.messages.back().text.contains(QString::fromStdString(folder.at("data.mdb"))));
        dialogs.answers = {true};
        QVERIFY(platform::openStoreAtStart(programFolder, dialogs));
        QVERIFY(exists(folder.at("data.mdb")) && exists(folder.at("data.ini")));
    }

    void aStoreThatCannotBeOpenedIsNamedAndLeftAsItWas() {
        TempFolder folder;
        store::ProgramFolder programFolder(folder.path());
        store::initializeStore(programFolder);
        std::string bytes = readBytes(folder.at("data.mdb"));
        folder.write("data.ini", "[store]\npassword=not the one\n");
        ScriptedDialogs dialogs;
        QVERIFY(!platform::openStoreAtStart(programFolder, dialogs));
        QCOMPARE(dialogs.messages.size(), 1u);
        QVERIFY(dialogs.messages[0].text.contains(QString::fromStdString(folder.at("data.mdb"))));
        QVERIFY(dialogs.questions.empty());
        QCOMPARE(readBytes(folder.at("data.mdb")), bytes);
    }
};

QTEST_MAIN(PlatformTest)
#include "PlatformTest.moc"
