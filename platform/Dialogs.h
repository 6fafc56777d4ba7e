#pragma once

#include "access/WindowsPathMapping.h"

#include <QString>

#include <QMessageBox>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace platform {

/// Every message box, question and picker that the windows show goes through this, so that
/// tests can answer them.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    /// A modal message with one OK button. An empty title leaves the program's name.
    virtual void message(QWidget* parent, const QString& text, const QString& title) = 0;

    /// A modal question with Yes and No; true for Yes.
    virtual bool question(QWidget* parent, const QString& text, const QString& title) = 0;

    /// A folder picker; nothing when cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* parent) = 0;

    /// A file-open picker starting at `lastFile`; nothing when cancelled.
    virtual std::optional<QString> chooseFile(QWidget* parent, const QString& lastFile) = 0;

    /// A file-save picker offering `suggested`; nothing when cancelled.
    virtual std::optional<QString> chooseSaveFile(QWidget* parent, const QString& suggested) = 0;

    /// The prefix dialog: a folder of this machine for each Windows drive or share of `roots`
    /// ("C:", "\\server\share"); a root left without one is not in the result. Nothing when
    /// cancelled.
    virtual std::optional<std::vector<accessdb::PrefixMapping>>
    choosePrefixFolders(QWidget* parent, const std::vector<std::string>& roots) = 0;
};

/// A message box as the dialogs show it: at least as wide as its title, so that the title can be
/// read however short the text. An empty title leaves the program's name.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text, const QString& title,
                                            QMessageBox::StandardButtons buttons);

/// The real dialogs, drawn by Qt.
class QtDialogs : public Dialogs {
public:
    void message(QWidget* parent, const QString& text, const QString& title) override;
    bool question(QWidget* parent, const QString& text, const QString& title) override;
    std::optional<QString> chooseFolder(QWidget* parent) override;
    std::optional<QString> chooseFile(QWidget* parent, const QString& lastFile) override;
    std::optional<QString> chooseSaveFile(QWidget* parent, const QString& suggested) override;
    std::optional<std::vector<accessdb::PrefixMapping>>
    choosePrefixFolders(QWidget* parent, const std::vector<std::string>& roots) override;
};

} // namespace platform
