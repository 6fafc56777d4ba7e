#include "WindowRunRecording.h"

#include "WindowRunSink.h"

#include "store/HistorySetting.h"
#include "store/HistoryWords.h"

namespace sorvane {

std::optional<store::HistoryRecorder> startWindowRunRecording(QWidget* window, platform::Dialogs& dialogs,
                                                              store::Store& store,
                                                              const store::ProgramFolder& programFolder,
                                                              std::string_view kind, const std::string& name) {
    auto started =
        store::HistoryRecorder::start(programFolder, kind, name, store::runsToKeep(store), store::sizeToKeep(store));
    if (auto* error = std::get_if<store::FileError>(&started)) {
        dialogs.message(window, QString::fromStdString(store::historyUnwritableMessage(*error)), messageTitle());
        return std::nullopt;
    }
    return std::move(std::get<store::HistoryRecorder>(started));
}

} // namespace sorvane
