// Runs a stored list through the main window, as a click on 更新 does, and ends: for
// bench/window_vs_cli.sh to time against `sorvane --run-list` on the same tree. Run it with
// QT_QPA_PLATFORM=offscreen. Prints the messages the run showed, how often the progress bar was
// painted, and the seconds from the click to the end of the run (the window's start left out).
//
//   window_run PROGRAM_FOLDER LIST

#include "sorvane/Form1.h"

#include "platform/Dialogs.h"

#include "files/ProgramFolder.h"
#include "store/Store.h"

#include <QApplication>
#include <QEvent>
#include <QProgressBar>

#include <chrono>
#include <cstdio>
#include <variant>

namespace {

/// Answers every message with OK and keeps its text; any other dialog is a failure of the bench.
class AnsweringDialogs : public platform::Dialogs {
public:
    void message(QWidget*, const QString& text, const QString&) override { messages.push_back(text); }
    bool question(QWidget*, const QString& text, const QString&) override { return unexpected(text); }
    std::optional<QString> chooseFolder(QWidget*) override { return unexpected("folder picker"), std::nullopt; }
    std::optional<QString> chooseFile(QWidget*, const QString&) override {
        return unexpected("file picker"), std::nullopt;
    }
    std::optional<QString> chooseSaveFile(QWidget*, const QString&) override {
        return unexpected("save picker"), std::nullopt;
    }
    std::optional<std::vector<accessdb::PrefixMapping>> choosePrefixFolders(QWidget*,
                                                                            const std::vector<std::string>&) override {
        return unexpected("prefix dialog"), std::nullopt;
    }

    std::vector<QString> messages;
    bool failed = false;

private:
    bool unexpected(const QString& what) {
        std::fprintf(stderr, "window_run: unexpected dialog: %s\n", what.toUtf8().constData());
        failed = true;
        return false;
    }
};

/// Counts the paints of the object it watches.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_run PROGRAM_FOLDER LIST\n");
        return 2;
    }
    QApplication application(argc, argv);
    files::ProgramFolder folder(argv[1]);
    auto opened = store::Store::open(folder);
    if (auto* error = std::get_if<store::StoreOpenError>(&opened)) {
        std::fprintf(stderr, "window_run: %s\n", error->describe().c_str());
        return 1;
    }
    AnsweringDialogs dialogs;
    sorvane::Form1 window(std::get<store::Store>(opened), dialogs, folder);
    window.show();
    PaintCounter counter;
    window.ProgressBar1->installEventFilter(&counter);
    window.Combo1->setText(QString::fromLocal8Bit(argv[2]));
    application.processEvents();
    const int paintsBefore = counter.paints;
    const auto clicked = std::chrono::steady_clock::now();
    window.Command2->click();
    const std::chrono::duration<double> run = std::chrono::steady_clock::now() - clicked;
    for (const QString& text : dialogs.messages)
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    std::fprintf(stderr, "progress bar painted %d times during the run\n", counter.paints - paintsBefore);
    std::fprintf(stderr, "click to end: %.4f s\n", run.count());
    const bool ended = !dialogs.messages.empty() && dialogs.messages.back().startsWith(QStringLiteral("更新終了"));
    return dialogs.failed || !ended ? 1 : 0;
}
