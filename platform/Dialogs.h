#pragma once

#include <QString>

#include <optional>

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
};

/// The real dialogs, drawn by Qt.
class QtDialogs : public Dialogs {
public:
    void message(QWidget* parent, const QString& text, const QString& title) override;
    bool question(QWidget* parent, const QString& text, const QString& title) override;
    std::optional<QString> chooseFolder(QWidget* parent) override;
    std::optional<QString> chooseFile(QWidget* parent, const QString& lastFile) override;
};

} // namespace platform
