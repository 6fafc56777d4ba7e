#pragma once

#include "RunCounts.h"
#include "RunSink.h"

#include "platform/BusyRepainter.h"
#include "platform/Dialogs.h"

class QProgressBar;
class QWidget;

namespace sorvane {

/// Shows a run in the main window: messages as message boxes, progress on the bar, which keeps
/// being painted while the run holds the window.
class WindowRunSink : public RunSink {
public:
    WindowRunSink(QWidget* window, QProgressBar* bar, platform::Dialogs& dialogs);

    void message(const std::string& text, const std::string& title) override;
    void contentFileMissing(const std::string& path) override;
    void contentFileUnreadable(const std::string& path, int error) override;
    void contentHasForeignByte(const ForeignByte& foreignByte) override;
    void scratchNotWritable(const std::string& path, int error) override;
    void progressRange(int minimum, int maximum) override;
    void progressValue(int value) override;
    void updatedInPlace(const std::vector<std::string>& paths, const std::string& scratch) override;
    void problems(const std::vector<FileProblem>& problems) override;

private:
    QWidget* window_;
    QProgressBar* bar_;
    platform::Dialogs& dialogs_;
    platform::BusyRepainter repainter_;
};

/// The message at the end of a run: "更新終了！！" and, on a line of its own, how many pages the
/// run updated, found already up to date or without a block, and named.
QString endMessage(const RunCounts& counts);

/// The title of Sorvane's messages, as the windows show it.
QString messageTitle();

/// Why a run could not handle a file or folder, as the windows say it.
QString problemReason(const FileProblem& problem);

/// What the window says of a list's content file that is missing.
QString contentFileMissingMessage(const QString& path);

/// What the window says of a list's content file at `path` that exists but could not be read.
QString contentFileUnreadableMessage(const std::string& path, int error);

} // namespace sorvane
