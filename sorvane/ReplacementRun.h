#pragma once

#include "ListSettings.h"
#include "RunCounts.h"
#include "RunPreparation.h"
#include "RunSink.h"

#include "files/ProgramFolder.h"
#include "files/ProgramFolderLock.h"
#include "files/TemporaryNames.h"
#include "history/HistoryRecorder.h"
#include "store/Store.h"

namespace sorvane {

/// The replacement run: collects the list's files and, in each, replaces the lines of every
/// block (a start-code line to the next end-code line) by the content lines.
class ReplacementRun {
public:
    /// The run works in `programFolder`, which the caller holds (`lock`) for the run's whole length.
    /// The old content of every page it replaces goes to `history`, where there is one.
    ReplacementRun(store::Store& store, const files::ProgramFolder& programFolder, const files::ProgramFolderLock& lock,
                   RunSink& sink, history::HistoryRecorder* history = nullptr);

    /// Runs the update for `settings`. True when every collected file has been handled (those
    /// that could not be are reported to the sink); false when the run refused with a message
    /// and changed no file.
    bool renewal(const ListSettings& settings);

    /// The pages of the last `renewal`, counted by what it did to them; all 0 after a refusal.
    const RunCounts& counts() const { return counts_; }

private:
    store::Store& store_;
    const files::ProgramFolder& programFolder_;
    RunSink& sink_;
    history::HistoryRecorder* history_;
    files::TemporaryNames temporaryNames_;
    RunCounts counts_;
};

} // namespace sorvane
