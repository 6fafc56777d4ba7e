#pragma once

#include "platform/Dialogs.h"

#include "files/ProgramFolder.h"
#include "history/HistoryRecorder.h"
#include "store/Store.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

/// Starts recording a run started in a window into the history, which keeps as many runs as the
/// store says. When the history cannot be written, says so above `window` and gives nothing, so
/// that the caller runs nothing. The caller holds the program folder.
std::optional<history::HistoryRecorder> startWindowRunRecording(QWidget* window, platform::Dialogs& dialogs,
                                                                store::Store& store,
                                                                const files::ProgramFolder& programFolder,
                                                                std::string_view kind, const std::string& name);

} // namespace sorvane
