#pragma once

#include "files/ProgramFolder.h"
#include "files/ProgramFolderLock.h"
#include "history/RunHistory.h"
#include "history/RunUndo.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvane {

/// One run as the history window lists it, every field in the words it shows.
struct RunRow {
    std::string number;
    std::string time; ///< local time
    std::string kind; ///< 更新, 一括更新 or 元に戻す, with （中断） after it for a run that was interrupted
    std::string name;
    std::string pageCount;
    std::string sizeOnDisk; ///< the room its folder in the history takes, "12.3 MB"
    /// Empty, or the undo that took the run back: "No.5 で元に戻した" (一部を, for an undo that was
    /// interrupted). A run whose undo was taken back in its turn is in effect again: empty.
    std::string takenBack;
};

/// What the history window shows and does, without the window: the runs of the program folder,
/// newest first, the pages of each, and taking one back.
class RunHistoryModel {
public:
    /// Holds no run until the first `refresh`.
    explicit RunHistoryModel(const files::ProgramFolder& programFolder);

    /// Reads the history.
    void refresh();

    const std::vector<history::HistoryRun>& runs() const { return runs_; }
    std::vector<RunRow> rows() const;

    /// The pages of run `index` (in the order of `runs`), as they are to be shown.
    std::vector<std::string> pagesOf(std::size_t index) const;

    /// The question asked before taking run `index` back, with the number of pages it would put
    /// back now and, when that is fewer than the run's, why; nothing when no page of the run can
    /// be put back.
    std::optional<std::string> undoQuestion(std::size_t index) const;

    /// What an undo came to, in Japanese: the pages put back, those changed since and left
    /// alone, and those that could not be put back, each named.
    static std::string outcomeText(const history::UndoOutcome& outcome);

    /// How many pages an undo of run `index` would put back now.
    std::size_t restorableCount(std::size_t index) const;

    /// The paths of the pages of run `index` as the history stores them.
    std::vector<std::string> storedPagesOf(std::size_t index) const;

    /// Why no page of run `index` can be put back.
    std::string nothingToUndoText(std::size_t index) const;

private:
    const files::ProgramFolder& programFolder_;
    std::vector<history::HistoryRun> runs_;
    std::vector<std::uint64_t> sizes_; ///< of each run, in the order of `runs_`
};

} // namespace sorvane
