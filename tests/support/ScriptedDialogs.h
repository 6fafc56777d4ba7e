#pragma once

#include "platform/Dialogs.h"

#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace testing_support {

/// Dialogs that answer from queues the test fills, and remember every text and title shown.
/// A question or picker that the test did not prepare an answer for fails the test.
class ScriptedDialogs : public platform::Dialogs {
public:
    struct Shown {
        QString text;
        QString title;
        bool operator==(const Shown&) const = default;
    };

    void message(QWidget* parent, const QString& text, const QString& title) override;
    bool question(QWidget* parent, const QString& text, const QString& title) override;
    std::optional<QString> chooseFolder(QWidget* parent) override;
    std::optional<QString> chooseFile(QWidget* parent, const QString& lastFile) override;
    std::optional<QString> chooseSaveFile(QWidget* parent, const QString& suggested) override;
    std::optional<std::vector<accessdb::PrefixMapping>>
    choosePrefixFolders(QWidget* parent, const std::vector<std::string>& roots) override;

    /// What the test prepared and nobody asked for, in words; empty when every answer was used.
    QString unusedAnswers() const;

    std::vector<Shown> messages;
    std::vector<QWidget*> messageParents; ///< the window above which each message was shown
    std::vector<Shown> questions;
    std::deque<bool> answers;
    std::deque<std::optional<QString>> folders;
    std::deque<std::optional<QString>> files;
    std::vector<QString> fileStartPoints;
    std::deque<std::optional<QString>> saveFiles;
    std::vector<QString> saveSuggestions; ///< the name each save picker offered
    std::deque<std::optional<std::vector<accessdb::PrefixMapping>>> prefixFolders;
    std::vector<std::vector<std::string>> prefixRootsAsked; ///< the roots that each prefix dialog showed
};

} // namespace testing_support
