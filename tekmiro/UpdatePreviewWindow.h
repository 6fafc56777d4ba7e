#pragma once

#include "RewritePreview.h"
#include "RewriteSettings.h"

#include "platform/Anchoring.h"
#include "platform/Dialogs.h"
#include "platform/HandlerGuard.h"
#include "platform/SideBySideView.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <optional>

namespace tekmiro {

class Form1;

/// The current page's update before it is written: old and new side by side, by the options as
/// they stood. Its update writes exactly what it shows.
class UpdatePreviewWindow : public QWidget {
public:
    UpdatePreviewWindow(Form1& mainWindow, platform::Dialogs& dialogs, RewritePreview preview, RewriteSettings settings,
                        const QFont& textFont);

    QLabel* pathLabel;
    QLabel* beforeCaption;
    QLabel* afterCaption;
    platform::SideBySideView* comparison;
    QPushButton* updateButton; ///< 更新: writes what is shown
    QPushButton* closeButton;  ///< 閉じる

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateClicked();
    void showPath();

    Form1& mainWindow_;
    platform::HandlerGuard guard_;
    RewritePreview preview_;
    RewriteSettings settings_;
    bool finished_ = false; ///< closing from its own update
    QString path_;
    std::optional<platform::Anchoring> anchoring_;
};

} // namespace tekmiro
