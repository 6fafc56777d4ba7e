#include "WindowRunRecording.h"

#include "WindowRunSink.h"

#include "history/HistorySetting.h"
#include "history/JapaneseWords.h"

namespace sorvane {

std::optional<history::HistoryRecorder> startWindowRunRecording(QWidget* window, platform::Dialogs& dialogs,
                                                                store::Store& store,
                                                                const files::ProgramFolder& programFolder,
                                                                std::string_view kind, const std::string& name) {
    auto started = history::HistoryRecorder::start(programFolder, kind, name, history::runsToKeep(store),
                                                   history::sizeToKeep(store));
    if (auto* error = std::get_if<files::FileError>(&started)) {
        dialogs.message(window, QString::fromStdString(history::historyUnwritableMessage(*error)), messageTitle());
        return std::nullopt;
    }
    return std::move(std::get<history::HistoryRecorder>(started));
}

} // namespace sorvane
