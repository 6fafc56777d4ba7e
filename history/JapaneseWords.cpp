/*
 * Builds the Japanese sentences for a history that cannot be written and for a refused undo; the
 * refusal reuses the first message when writing was the cause.
 */
#include "JapaneseWords.h"

#include "files/JapaneseWords.h"
#include "text/DisplayPath.h"

namespace history {

std::string historyUnwritableMessage(const files::FileError& error) {
    return "履歴に書き込めません：" + text::displayPath(error.path) + "（" +
           files::describeErrorInJapanese(error.error) + "）。何も変更していません。";
}

std::string undoRefusalMessage(const UndoRefusal& refusal) {
    switch (refusal.reason) {
    case UndoRefusal::Reason::NoSuchRun:
        return "履歴に No." + std::to_string(refusal.run) + " はもうありません。何も変更していません。";
    case UndoRefusal::Reason::NoRuns:
        return "履歴に元に戻せる実行がありません。";
    case UndoRefusal::Reason::HistoryUnwritable:
        return historyUnwritableMessage(refusal.error);
    }
    // Reached only if the reason is none of the cases above.
    return {};
}

} // namespace history
