#include "UpdatePreviewWindow.h"

#include "Form1.h"

#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"

#include "store/DisplayPath.h"
#include "store/TextComparison.h"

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
    setFixedSize(platform::px(10560), platform::px(6600));

    const QString path = QString::fromStdString(store::displayPath(preview_.path));
    pathLabel = place(this, "pathLabel", twipsRect(240, 120, 10080, 255), new QLabel(path));
    pathLabel->setToolTip(path);
    beforeCaption = place(this, "beforeCaption", twipsRect(240, 480, 1695, 255), new QLabel(QStringLiteral("更新前")));
    afterCaption = place(this, "afterCaption", twipsRect(5280, 480, 1695, 255), new QLabel(QStringLiteral("更新後")));
    comparison = place(this, "comparison", twipsRect(240, 780, 10080, 5160), new platform::SideBySideView);
    comparison->setTextFont(textFont);
    updateButton =
        place(this, "updateButton", twipsRect(7560, 6060, 1335, 375), new QPushButton(QStringLiteral("更新")));
    closeButton =
        place(this, "closeButton", twipsRect(8985, 6060, 1335, 375), new QPushButton(QStringLiteral("閉じる")));

    const store::TextComparison compared =
        store::compareTexts(preview_.beforeText(), preview_.afterText(), preview_.lineEnd, *preview_.codec);
    comparison->showChange(compared);

    connect(updateButton, &QPushButton::clicked, this, [this] { guard_.run([this] { updateClicked(); }); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    move(mainWindow_.pos());
}

void UpdatePreviewWindow::updateClicked() {
    // Out of the way while the main window updates; closed only after it, for a window closed
    // is deleted as soon as events are let in.
    hide();
    mainWindow_.setEnabled(true);
    mainWindow_.updateAsShown(settings_, preview_.before.bytes());
    finished_ = true;
    close();
}

void UpdatePreviewWindow::closeEvent(QCloseEvent* event) {
    if (guard_.busy() && !finished_) {
        event->ignore();
        return;
    }
    mainWindow_.setEnabled(true);
    event->accept();
}

} // namespace tekmiro
