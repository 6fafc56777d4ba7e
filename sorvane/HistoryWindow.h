#pragma once

#include "RunHistoryModel.h"

#include "platform/Anchoring.h"
#include "platform/Dialogs.h"
#include "platform/HandlerGuard.h"

#include "files/ProgramFolder.h"
#include "store/Store.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <optional>

namespace sorvane {

/// The history window: the runs, newest first, the pages of the chosen one, which can be copied
/// or saved as a list, and 元に戻す, which takes the chosen run back.
class HistoryWindow : public QWidget {
public:
    /// `mainWindow` is disabled while this window is open.
    HistoryWindow(QWidget& mainWindow, store::Store& store, platform::Dialogs& dialogs,
                  const files::ProgramFolder& programFolder);

    /// Reads the history again and shows it, the newest run chosen.
    void refresh();

    QLabel* runsCaption;
    QTableWidget* runsTable; ///< one row a run: number, time, kind, name, pages, size on disk, taken back
    QLabel* pagesCaption;
    QListWidget* pagesList;    ///< the pages of the chosen run
    QProgressBar* progressBar; ///< an undo's progress
    QPushButton* copyButton;   ///< ページをコピー: the chosen run's pages to the clipboard
    QPushButton* saveButton;   ///< ページを保存...: the chosen run's pages to a file
    QPushButton* undoButton;   ///< 元に戻す
    QPushButton* closeButton;  ///< 閉じる

    /// The columns of `runsTable`.
    enum Column {
        NumberColumn,
        TimeColumn,
        KindColumn,
        NameColumn,
        PagesColumn,
        SizeColumn,
        TakenBackColumn,
        ColumnCount
    };

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<std::size_t> chosenRun() const;
    void showPagesOfChosenRun();
    void undoChosenRun();
    void copyPagesOfChosenRun();
    void savePagesOfChosenRun();
    /// Names the pages left out of a list for the line break in their path.
    QString leftOutText(const std::vector<std::string>& leftOut) const;

    QWidget& mainWindow_;
    store::Store& store_;
    platform::Dialogs& dialogs_;
    const files::ProgramFolder& programFolder_;
    RunHistoryModel model_;
    platform::HandlerGuard guard_;
    std::optional<platform::Anchoring> anchoring_;
    bool undoing_ = false;
};

} // namespace sorvane
