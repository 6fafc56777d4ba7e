#pragma once

#include "RunHistory.h"
#include "files/FileError.h"
#include "files/ProgramFolder.h"
#include "files/ProgramFolderLock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace history {

/// What taking a run back came to.
struct UndoOutcome {
    std::uint64_t undone = 0;                ///< the run taken back
    std::optional<std::uint64_t> recordedAs; ///< the run that records the undo, when it restored any page
    std::size_t restoredCount = 0;           ///< pages given back their old content
    /// The first of them, no more than kRestoredNamed: an undo of a million pages holds no
    /// million paths.
    std::vector<std::string> restored;
    std::vector<std::string> changedSince; ///< pages changed (or removed) since the run: left alone
    std::vector<files::FileError> failed;  ///< pages that could not be restored: left as they were
    /// An undo of `undone` that had been interrupted and that this one finished, recording into it
    /// (then `recordedAs` too): `restoredCount` counts the pages it put back now.
    std::optional<std::uint64_t> finished;

    static constexpr std::size_t kRestoredNamed = 100;
    void addRestored(std::string path) {
        if (restored.size() < kRestoredNamed)
            restored.push_back(std::move(path));
        ++restoredCount;
    }
};

/// Why nothing was taken back.
struct UndoRefusal {
    enum class Reason { NoSuchRun, NoRuns, HistoryUnwritable } reason;
    std::uint64_t run = 0;
    files::FileError error{}; ///< HistoryUnwritable
};

/// Puts back the old content of every page of run `run` (the newest when none) whose content is
/// still what the run gave it, each page replaced as a whole and durably, with its old owner, mode
/// and attributes; pages changed since are named and left. The undo is recorded as a run of its
/// own (kind kRunOfUndo), so it can be taken back too; the history keeps `keep` runs within
/// `keepBytes` (its default room where nothing is said). Without `run`, where the newest run is
/// an undo that was interrupted, that undo is finished instead. The caller holds the program
/// folder.
std::variant<UndoOutcome, UndoRefusal> undoRun(const files::ProgramFolder& programFolder,
                                               const files::ProgramFolderLock& held, std::optional<std::uint64_t> run,
                                               std::size_t keep, std::optional<std::uint64_t> keepBytes = std::nullopt);

} // namespace history
