/*
 * Stands in for the user in a window test: the test fills the queues beforehand, and a call that
 * needs an answer takes the front entry of its own queue. Most arguments worth checking are
 * recorded before that, so even an unexpected call leaves its trace. On an empty queue the running
 * QTest fails and the caller gets false or no value.
 */
#include "ScriptedDialogs.h"

#include <QTest>

namespace testing_support {

void ScriptedDialogs::message(QWidget* parent, const QString& text, const QString& title) {
    messages.push_back({text, title});
    messageParents.push_back(parent);
}

// Meant for the end of a test. Two answers and one file left over give "prepared but never asked
// for: 2 answers to questions, 1 files to pick".
QString ScriptedDialogs::unusedAnswers() const {
    QStringList unused;
    if (!answers.empty())
        unused << QStringLiteral("%1 answers to questions").arg(answers.size());
    if (!folders.empty())
        unused << QStringLiteral("%1 folders to pick").arg(folders.size());
    if (!files.empty())
        unused << QStringLiteral("%1 files to pick").arg(files.size());
    if (!saveFiles.empty())
        unused << QStringLiteral("%1 files to save").arg(saveFiles.size());
    if (!prefixFolders.empty())
        unused << QStringLiteral("%1 answers to prefix dialogs").arg(prefixFolders.size());
    return unused.isEmpty() ? QString() : QStringLiteral("prepared but never asked for: ") + unused.join(", ");
}

bool ScriptedDialogs::question(QWidget*, const QString& text, const QString& title) {
    questions.push_back({text, title});
    if (answers.empty()) {
        // `qFail` records the failure but does not leave this function, so the return below is
        // what keeps `front` off an empty queue.
        QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + text), __FILE__, __LINE__);
        return false;
    }
    bool answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::chooseFolder(QWidget*) {
    if (folders.empty()) {
        QTest::qFail("unexpected folder picker", __FILE__, __LINE__);
        return std::nullopt;
    }
    // The entry is itself optional: a queued `nullopt` is handed on without failing the test,
    // unlike an empty queue.
    auto folder = folders.front();
    folders.pop_front();
    return folder;
}

std::optional<QString> ScriptedDialogs::chooseFile(QWidget*, const QString& lastFile) {
    fileStartPoints.push_back(lastFile);
    if (files.empty()) {
        QTest::qFail("unexpected file picker", __FILE__, __LINE__);
        return std::nullopt;
    }
    auto file = files.front();
    files.pop_front();
    return file;
}

std::optional<QString> ScriptedDialogs::chooseSaveFile(QWidget*, const QString& suggested) {
    saveSuggestions.push_back(suggested);
    if (saveFiles.empty()) {
        QTest::qFail("unexpected save picker", __FILE__, __LINE__);
        return std::nullopt;
    }
    auto file = saveFiles.front();
    saveFiles.pop_front();
    return file;
}

std::optional<std::vector<accessdb::PrefixMapping>>
ScriptedDialogs::choosePrefixFolders(QWidget*, const std::vector<std::string>& roots) {
    prefixRootsAsked.push_back(roots);
    if (prefixFolders.empty()) {
        QTest::qFail("unexpected prefix dialog", __FILE__, __LINE__);
        return std::nullopt;
    }
    auto chosen = prefixFolders.front();
    prefixFolders.pop_front();
    return chosen;
}

} // namespace testing_support
