#pragma once

#include "ListSettings.h"

#include "platform/Anchoring.h"
#include "platform/Dialogs.h"
#include "platform/HandlerGuard.h"
#include "platform/SideBySideView.h"

#include "files/ProgramFolder.h"
#include "files/ProgramFolderLock.h"
#include "store/Store.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

namespace sorvane {

class Form1;

/// What the main window's update would do, before it is done: the pages that would change with
/// their blocks, those whose start code has no end code apart, and for the page chosen its old
/// and new text side by side. Its update runs the main window's.
class PreviewWindow : public QWidget {
public:
    PreviewWindow(Form1& mainWindow, store::Store& store, platform::Dialogs& dialogs,
                  const files::ProgramFolder& programFolder, ListSettings settings, const QFont& contentFont);
    ~PreviewWindow() override;

    /// Looks at every page as a run would, the progress bar moving; false when a run would
    /// refuse (its message has been shown).
    bool look(const files::ProgramFolderLock& held);

    /// Lists a page that the update would not change, or a folder it could not read, and why.
    void addNotUpdated(const QString& path, const QString& reason);

    QLabel* pagesCaption;
    QTableWidget* pageList; ///< the pages that would change and their blocks
    QLabel* unterminatedCaption;
    QListWidget* unterminatedList; ///< pages whose start code has no end code, and pages not read
    QLabel* beforeCaption;
    QLabel* afterCaption;
    platform::SideBySideView* comparison; ///< the chosen page, old and new
    QProgressBar* progressBar;
    QPushButton* updateButton; ///< 更新: the main window's update
    QPushButton* closeButton;  ///< 閉じる

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showChosenPage();
    void showNotUpdated(std::size_t row);
    void updateClicked();

    Form1& mainWindow_;
    store::Store& store_;
    platform::Dialogs& dialogs_;
    const files::ProgramFolder& programFolder_;
    platform::HandlerGuard guard_;
    ListSettings settings_;
    std::vector<std::string> pages_; ///< the listed pages, row by row
    bool looking_ = false;
    bool finished_ = false; ///< closing from its own update
    std::optional<platform::Anchoring> anchoring_;
    std::vector<std::pair<QString, QString>> notUpdated_; ///< path and reason, row by row
};

} // namespace sorvane
