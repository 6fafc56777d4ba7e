/*
 * Shows a page's old and new text side by side and, when the user confirms, hands the update to
 * the main window. The constructor compares the two versions held in memory and lays out the
 * controls; each resize moves the controls and shortens the path afresh. Leaving by either button
 * enables the main window again. The update runs inside a guarded handler, and finished_ lets the
 * window close from within it.
 */
#include "UpdatePreviewWindow.h"

#include "Form1.h"

#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/KeyboardUse.h"
#include "platform/Twips.h"

#include "text/DisplayPath.h"
#include "text/TextComparison.h"

#include <QCloseEvent>

namespace tekmiro {

using platform::place;
using platform::twipsRect;

UpdatePreviewWindow::UpdatePreviewWindow(Form1& mainWindow, platform::Dialogs& dialogs, RewritePreview preview,
                                         RewriteSettings settings, const QFont& textFont)
    : mainWindow_(mainWindow), guard_(this, dialogs, QString()), preview_(std::move(preview)),
      settings_(std::move(settings)) {
    setObjectName(QStringLiteral("UpdatePreviewWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("更新の確認"));
    setFont(platform::gothicFont(9));
    resize(platform::px(10560), platform::px(6600));

    path_ = QString::fromStdString(text::displayPath(preview_.path));
    pathLabel = place(this, "pathLabel", twipsRect(240, 120, 10080, 255), new QLabel);
    pathLabel->setToolTip(path_);
    pathLabel->setAccessibleName(QStringLiteral("ページ"));
    pathLabel->setAccessibleDescription(path_);
    beforeCaption = place(this, "beforeCaption", twipsRect(240, 480, 1695, 255), new QLabel(QStringLiteral("更新前")));
    afterCaption = place(this, "afterCaption", twipsRect(5280, 480, 1695, 255), new QLabel(QStringLiteral("更新後")));
    comparison = place(this, "comparison", twipsRect(240, 780, 10080, 5160), new platform::SideBySideView);
    comparison->setTextFont(textFont);
    updateButton =
        place(this, "updateButton", twipsRect(7560, 6060, 1335, 375), new QPushButton(QStringLiteral("更新")));
    closeButton =
        place(this, "closeButton", twipsRect(8985, 6060, 1335, 375), new QPushButton(QStringLiteral("閉じる")));

    // Reads from preview_, since the constructor's parameter has already been moved from.
    const text::TextComparison compared =
        text::compareTexts(preview_.beforeText(), preview_.afterText(), preview_.lineEnd, *preview_.codec);
    comparison->showChange(compared);

    updateButton->setAccessibleName(QStringLiteral("更新"));
    updateButton->setAccessibleDescription(QStringLiteral("表示している更新後の内容を書き込みます"));
    closeButton->setAccessibleName(QStringLiteral("閉じる"));
    comparison->setAccessibleName(QStringLiteral("ページの更新前と更新後"));
    platform::tabInOrder({comparison->beforeBox(), comparison->afterBox(), updateButton, closeButton});
    platform::pressFocusedButtonsOnEnter(*this);
    platform::closeOnEscape(*this);

    // Made after the controls have their places; until then resizeEvent finds it empty and skips
    // it.
    anchoring_.emplace(*this);
    anchoring_->follow(pathLabel, 0, 0, 1, 0);
    anchoring_->follow(afterCaption, 0.5, 0, 0, 0);
    anchoring_->follow(comparison, 0, 0, 1, 1);
    anchoring_->follow(updateButton, 1, 1, 0, 0);
    anchoring_->follow(closeButton, 1, 1, 0, 0);
    showPath();

    // Only the update runs under the guard. The close button needs none, as closeEvent decides
    // whether closing is allowed.
    connect(updateButton, &QPushButton::clicked, this, [this] { guard_.run([this] { updateClicked(); }); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    move(mainWindow_.pos());
}

void UpdatePreviewWindow::updateClicked() {
    // Out of the way while the main window updates; closed only after it, for a window closed
    // is deleted as soon as events are let in.
    hide();
    mainWindow_.setEnabled(true);
    // Hands over the old bytes that the shown comparison was made from. They lie in preview_, so
    // this window has to outlive the call.
    mainWindow_.updateAsShown(settings_, preview_.before.bytes());
    // Set before close(), because this handler still runs inside the guard and closeEvent would
    // otherwise refuse.
    finished_ = true;
    close();
}

void UpdatePreviewWindow::showPath() {
    // A long path gives way in its middle; the whole of it is in the tooltip.
    pathLabel->setText(pathLabel->fontMetrics().elidedText(path_, Qt::ElideMiddle, pathLabel->width()));
}

void UpdatePreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (anchoring_)
        anchoring_->apply();
    // The label's width may have changed, and the shortened text depends on it.
    showPath();
}

void UpdatePreviewWindow::closeEvent(QCloseEvent* event) {
    // A close during the update is ignored, since an accepted one would delete the window under
    // its running handler.
    if (guard_.busy() && !finished_) {
        event->ignore();
        return;
    }
    mainWindow_.setEnabled(true);
    event->accept();
}

} // namespace tekmiro
