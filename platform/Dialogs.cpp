/*
 * Shows the program's questions and pickers as modal Qt dialogs and turns their results into plain
 * values. Messages and questions share makeMessageBox, which settles title and width. The pickers
 * turn Qt's empty string for a cancelled choice into no value, so callers need not know that
 * convention.
 */
#include "Dialogs.h"

#include "PrefixFolderDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QStyle>

namespace platform {

namespace {
QString titleOr(const QString& title) {
    return title.isEmpty() ? QApplication::applicationName() : title;
}
} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text, const QString& title,
                                            QMessageBox::StandardButtons buttons) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, titleOr(title), text, buttons, parent);
    // The title bar also holds the window's own buttons; room for about four of them.
    const int titleWidth = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle()) +
                           4 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // QMessageBox lays itself out in a grid and sizes itself from its contents, so a plain minimum
    // width would not hold. An empty item of zero height in a new last row, spanning all columns,
    // forces the width instead. The layout takes ownership of it. Without a grid the box keeps its
    // usual width.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    return box;
}

void QtDialogs::message(QWidget* parent, const QString& text, const QString& title) {
    makeMessageBox(parent, text, title, QMessageBox::Ok)->exec();
}

bool QtDialogs::question(QWidget* parent, const QString& text, const QString& title) {
    // Anything but Yes counts as No, including closing the box with Escape.
    return makeMessageBox(parent, text, title, QMessageBox::Yes | QMessageBox::No)->exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::chooseFolder(QWidget* parent) {
    QString folder = QFileDialog::getExistingDirectory(parent, QString());
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> QtDialogs::chooseFile(QWidget* parent, const QString& lastFile) {
    QString file = QFileDialog::getOpenFileName(parent, QString(), lastFile);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<QString> QtDialogs::chooseSaveFile(QWidget* parent, const QString& suggested) {
    QString file = QFileDialog::getSaveFileName(parent, QString(), suggested);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<std::vector<accessdb::PrefixMapping>>
QtDialogs::choosePrefixFolders(QWidget* parent, const std::vector<std::string>& roots) {
    // Passes itself on, so that the prefix dialog works with this same Dialogs object.
    PrefixFolderDialog dialog(roots, *this, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Read after exec() has returned, while the dialog still exists.
    return dialog.mappings();
}

} // namespace platform
