/*
 * Turns the reasons why the history cannot be written or a run cannot be undone into Japanese
 * sentences for the user.
 */
#include "HistoryWords.h"

#include "DisplayPath.h"
#include "JapaneseWords.h"

namespace store {

std::string historyUnwritableMessage(const FileError& error) {
    return "履歴に書き込めません：" + displayPath(error.path) + "（" + describeErrorInJapanese(error.error) +
           "）。何も変更していません。";
}

std::string undoRefusalMessage(const UndoRefusal& refusal) {
    // `run` is used only for NoSuchRun and `error` only for HistoryUnwritable.
    switch (refusal.reason) {
    case UndoRefusal::Reason::NoSuchRun:
        return "履歴に No." + std::to_string(refusal.run) + " はもうありません。何も変更していません。";
    case UndoRefusal::Reason::NoRuns:
        return "履歴に元に戻せる実行がありません。";
    case UndoRefusal::Reason::HistoryUnwritable:
        return historyUnwritableMessage(refusal.error);
    }
    return {};
}

} // namespace store
