#pragma once

#include "files/FileError.h"
#include "files/ProgramFolder.h"
#include "files/ProgramFolderLock.h"
#include "history/HistoryRecorder.h"
#include "history/RunUndo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tekmiro {

/// The Updates made since the program started, each recorded as a run of the history, and
/// 元に戻す, which takes them back one at a time, the last first.
class UpdateHistory {
public:
    explicit UpdateHistory(files::ProgramFolder programFolder);

    /// Starts recording an Update of a page below `rootFolder`; the history keeps `keep` runs
    /// within `keepBytes`, and more runs while an Update of this session still to be taken back
    /// would be lost. The caller holds the program folder.
    std::variant<history::HistoryRecorder, files::FileError>
    startUpdate(const std::string& rootFolder, std::size_t keep, std::optional<std::uint64_t> keepBytes) const;

    /// Notes that the Update recorded as run `run` replaced `page`.
    void updated(std::uint64_t run, std::string page);

    bool canUndo() const { return !updates_.empty(); }

    /// The page of the last Update not yet taken back; only while `canUndo`.
    const std::string& lastPage() const { return updates_.back().page; }

    /// Puts back the page of the last Update, unless it changed since. That Update is done with
    /// unless the undo failed in a way worth trying again (the history or the page could not be
    /// written). The caller holds the program folder.
    std::variant<history::UndoOutcome, history::UndoRefusal>
    undoLast(const files::ProgramFolderLock& held, std::size_t keep, std::optional<std::uint64_t> keepBytes);

private:
    /// How many runs the history must keep, at least `keep`, so that a run about to be added
    /// leaves every Update still to be taken back in it.
    std::size_t keeping(std::size_t keep) const;

    struct Update {
        std::uint64_t run;
        std::string page;
    };

    files::ProgramFolder programFolder_;
    std::vector<Update> updates_;
};

} // namespace tekmiro
