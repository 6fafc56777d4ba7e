#include "SorvaneWindowFixture.h"

#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "support/WindowTestWorld.h"

#include "sorvane/CommandLine.h"
#include "sorvane/Form1.h"

#include <QTest>

#include <sstream>

using namespace testing_support;

namespace {

constexpr int kPages = 240;

/// Page `n` of a generated tree: blocks with either line end, none, one without its end code,
/// two, and a page in UTF-8, in turn.
std::string generatedPage(int n) {
    const std::string number = std::to_string(n);
    switch (n % 6) {
    case 0:
        return "<html>\r\n<!-- s -->\r\nold " + number + "\r\n<!-- e -->\r\n\x93\xfa\x96\x7b\r\n</html>\r\n";
    case 1:
        return "<html>\n<!-- s -->\nold " + number + "\n<!-- e -->\n</html>\n";
    case 2:
        return "<html>\r\nno block " + number + "\r\n</html>\r\n";
    case 3:
        return "<html>\r\n<!-- s -->\r\nno end " + number + "\r\n";
    case 4:
        return "<!-- s -->\r\na\r\n<!-- e -->\r\nmiddle " + number + "\r\n<!-- s -->\r\n<!-- e -->";
    default:
        return "<meta charset=\"utf-8\">\n<!-- s -->\n\xe6\x97\xa7 " + number + "\n<!-- e -->\n";
    }
}

} // namespace

/// The window's 更新 and `--run-list` are two doors to one run: on the same generated list they
/// must leave the same bytes. How long each takes is bench/window_vs_cli.sh's to measure.
class WindowAgainstCommandLineTest : public QObject, SorvaneWindowFixture {
    Q_OBJECT

private:
    /// Writes the generated tree under the tree's folder `folder` and keeps a list over it.
    void generateListOver(const std::string& folder, const std::string& content) {
        for (int n = 0; n < kPages; ++n)
            world_->tree.write(folder + "/sec" + std::to_string(n % 12) + "/page" + std::to_string(n) + ".html",
                               generatedPage(n));
        storeList({folder, "<!-- s -->", "<!-- e -->", content, {world_->tree.folder(folder)}});
    }

private slots:
    void initTestCase() { useProgramFonts(); }
    void init() { setUpWorld(); }
    void cleanup() { tearDownWorld(); }

    void theWindowAndTheCommandLineLeaveTheSameBytes() {
        const std::string content =
            world_->program.write("content.txt", "\xe6\x96\xb0\xe3\x81\x97\xe3\x81\x84\nline two\n");
        generateListOver("by-window", content);
        generateListOver("by-command-line", content);
        openMainWindow();

        main_->Combo1->setText(QStringLiteral("by-window"));
        QTest::mouseClick(main_->Command2, Qt::LeftButton);
        QVERIFY(!world_->dialogs.messages.empty());
        QVERIFY2(world_->dialogs.messages.back().text.startsWith(QStringLiteral("更新終了！！")),
                 qPrintable(world_->dialogs.messages.back().text));
        QCOMPARE(main_->ProgressBar1->maximum(), kPages);
        QCOMPARE(main_->ProgressBar1->value(), kPages);

        std::ostringstream out, err;
        QCOMPARE(sorvane::runCommandLine({"--run-list", "by-command-line"}, world_->programFolder, out, err),
                 int(sorvane::kExitIncomplete)); // the pages without an end code are named

        int changed = 0;
        for (int n = 0; n < kPages; ++n) {
            const std::string page = "/sec" + std::to_string(n % 12) + "/page" + std::to_string(n) + ".html";
            const std::string byWindow = readBytes(world_->tree.at("by-window" + page));
            QCOMPARE(byWindow, readBytes(world_->tree.at("by-command-line" + page)));
            changed += byWindow != generatedPage(n);
        }
        QCOMPARE(changed, kPages / 6 * 4); // every page with a whole block
    }
};

QTEST_MAIN(WindowAgainstCommandLineTest)
#include "WindowAgainstCommandLineTest.moc"
