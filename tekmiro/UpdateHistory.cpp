#include "UpdateHistory.h"

#include "history/RunHistory.h"

#include <algorithm>

namespace tekmiro {

UpdateHistory::UpdateHistory(files::ProgramFolder programFolder) : programFolder_(std::move(programFolder)) {}

std::variant<history::HistoryRecorder, files::FileError>
UpdateHistory::startUpdate(const std::string& rootFolder, std::size_t keep,
                           std::optional<std::uint64_t> keepBytes) const {
    return history::HistoryRecorder::start(programFolder_, history::kRunOfUpdate, rootFolder, keeping(keep), keepBytes);
}

void UpdateHistory::updated(std::uint64_t run, std::string page) {
    updates_.push_back({run, std::move(page)});
}

std::size_t UpdateHistory::keeping(std::size_t keep) const {
    // Every Update of the session can be taken back, however many were made: the history keeps
    // them, and the undo runs in between, beyond the limit until they have been taken back.
    if (updates_.empty())
        return keep;
    const std::uint64_t added = history::RunHistory(programFolder_).nextNumber();
    const std::uint64_t oldest = updates_.front().run;
    return std::max<std::size_t>(keep, added >= oldest ? added - oldest + 1 : keep);
}

std::variant<history::UndoOutcome, history::UndoRefusal>
UpdateHistory::undoLast(const files::ProgramFolderLock& held, std::size_t keep,
                        std::optional<std::uint64_t> keepBytes) {
    auto undone = history::undoRun(programFolder_, held, updates_.back().run, keeping(keep), keepBytes);
    const auto* refusal = std::get_if<history::UndoRefusal>(&undone);
    const auto* outcome = std::get_if<history::UndoOutcome>(&undone);
    const bool worthRetrying = (refusal && refusal->reason == history::UndoRefusal::Reason::HistoryUnwritable) ||
                               (outcome && !outcome->failed.empty());
    if (!worthRetrying)
        updates_.pop_back();
    return undone;
}

} // namespace tekmiro
