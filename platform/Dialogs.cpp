#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace platform {

namespace {
QString titleOr(const QString& title) {
    return title.isEmpty() ? QApplication::applicationName() : title;
}
} // namespace

void QtDialogs::message(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, titleOr(title), text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtDialogs::question(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, titleOr(title), text, QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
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

} // namespace platform
