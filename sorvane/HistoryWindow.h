#pragma once

#include "RunHistoryModel.h"

#include "platform/Dialogs.h"
#include "platform/HandlerGuard.h"

#include "store/ProgramFolder.h"
#include "store/Store.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

namespace sorvane {

/// The history window: the runs, newest first, the pages of the chosen one, and 元に戻す, which
/// takes the chosen run back.
class HistoryWindow : public QWidget {
public:
    /// `mainWindow` is disabled while this window is open.
    HistoryWindow(QWidget& mainWindow, store::Store& store, platform::Dialogs& dialogs,
                  const store::ProgramFolder& programFolder);

    /// Reads the history again and shows it, the newest run chosen.
    void refresh();

    QLabel* runsCaption;
    QTableWidget* runsTable; ///< one row a run: number, time, kind, name, pages
    QLabel* pagesCaption;
    QListWidget* pagesList;  ///< the pages of the chosen run
    QPushButton* undoButton; ///< 元に戻す

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showPagesOfChosenRun();
    void undoChosenRun();

    QWidget& mainWindow_;
    store::Store& store_;
    platform::Dialogs& dialogs_;
    const store::ProgramFolder& programFolder_;
    RunHistoryModel model_;
    platform::HandlerGuard guard_;
};

} // namespace sorvane
