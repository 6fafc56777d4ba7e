#include "RunUndo.h"

#include "HistoryRecorder.h"
#include "files/DurableReplacements.h"
#include "files/FileReplacement.h"
#include "files/InPlaceUpdate.h"
#include "files/PinnedFile.h"
#include "files/ReadingFromDisk.h"
#include "files/TemporaryNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <deque>
#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace history {

namespace {

/// Takes back the pages of one run, newest record first.
class Undo {
public:
    Undo(const files::ProgramFolder& programFolder, std::uint64_t run, HistoryRecorder& recorder, UndoOutcome& outcome)
        : history_(programFolder), run_(run), folder_(history_.folderOf(run)), names_(programFolder),
          recorder_(recorder), outcome_(outcome) {
        replacements_.recordInto(recorder_);
    }

    void restoreAll() {
        std::vector<HistoryPage> turn;
        history_.eachPageNewestFirst(run_, [this, &turn](HistoryPage&& page) {
            turn.push_back(std::move(page));
            if (turn.size() == kPagesInTurn)
                restoreTurn(turn);
        });
        restoreTurn(turn);
        finishGroup();
    }

private:
    /// Pages taken together: where they come from the disk, the disk is asked for them all at once.
    static constexpr std::size_t kPagesInTurn = 16;

    /// Restores the pages of `turn` in their order and empties it. Where the last turn read from
    /// the disk, every page and its kept content are asked for first, so that the disk fetches
    /// them together rather than one after another.
    void restoreTurn(std::vector<HistoryPage>& turn) {
        if (diskReads_.sinceLastAsked()) {
            for (const HistoryPage& page : turn)
                readAhead(page);
        }
        for (const HistoryPage& page : turn) {
            // A page replaced twice in the run (two lists of a batch) is put back one step at a
            // time: the later step must be in place before the earlier one is looked at.
            if (pending_.contains(page.path))
                finishGroup();
            restore(page);
        }
        turn.clear();
    }

    /// Asks the system to read `page` and its kept content now; what cannot be opened is left to `restore`.
    void readAhead(const HistoryPage& page) {
        auto opened = openRecordedPage(page, foldersAhead_);
        if (auto* current = std::get_if<files::OpenedPinnedFile>(&opened))
            files::readBeginningAhead(current->file.fd());
        struct stat keptStatus {};
        auto kept = files::openRegularFile(folder_ + "/" + page.kept, keptStatus);
        if (auto* file = std::get_if<files::FileHandle>(&kept))
            files::readBeginningAhead(file->fd());
    }

    void restore(const HistoryPage& page) {
        auto opened = openRecordedPage(page, folders_);
        if (auto* error = std::get_if<files::FileError>(&opened)) {
            if (error->error == ENOENT)
                outcome_.changedSince.push_back(page.path);
            else
                outcome_.failed.push_back(*error);
            return;
        }
        auto& [pinned, file] = std::get<files::OpenedPinnedFile>(opened);
        auto current = files::fingerprintOfFile(file.fd());
        if (auto* error = std::get_if<int>(&current)) {
            outcome_.failed.push_back({page.path, *error});
            return;
        }
        struct stat keptStatus {};
        auto kept = files::openRegularFile(folder_ + "/" + page.kept, keptStatus);
        if (auto* error = std::get_if<files::FileError>(&kept)) {
            outcome_.failed.push_back(*error);
            return;
        }
        const int keptFd = std::get<files::FileHandle>(kept).fd();
        if (std::get<files::ContentFingerprint>(current) != page.newContent) {
            auto old = files::fingerprintOfFile(keptFd);
            // A page the run never got to (a kill before its rename) is as it was: nothing to do.
            if (!std::holds_alternative<files::ContentFingerprint>(old) ||
                std::get<files::ContentFingerprint>(old) != std::get<files::ContentFingerprint>(current))
                outcome_.changedSince.push_back(page.path);
            return;
        }
        // A page whose folder takes no new file was written over in place, and is put back so.
        const bool inPlace = files::writableOnlyInPlace(pinned);
        auto keptNow = recorder_.keepOld(
            pinned, file.fd(), inPlace ? HistoryRecorder::Keeping::Copy : HistoryRecorder::Keeping::LinkWherePossible);
        if (auto* error = std::get_if<files::FileError>(&keptNow)) {
            outcome_.failed.push_back({page.path, error->error});
            return;
        }
        if (inPlace) {
            // The records of the pages waiting in the group must not go out with this page's.
            finishGroup();
            restoreInPlace(page, pinned, keptFd, std::get<std::string>(keptNow));
            return;
        }
        auto begun = files::FileReplacement::begin(pinned, keptFd, keptStatus, names_);
        if (auto* error = std::get_if<files::FileError>(&begun)) {
            recorder_.discard(std::get<std::string>(keptNow));
            outcome_.failed.push_back(*error);
            return;
        }
        auto& replacement = std::get<files::FileReplacement>(begun);
        if (int error = replacement.writer().writeContentOf(keptFd)) {
            recorder_.discard(std::get<std::string>(keptNow));
            outcome_.failed.push_back({folder_ + "/" + page.kept, error});
            return;
        }
        recorder_.record(pinned, std::get<std::string>(keptNow), replacement.writer().fingerprint());
        const std::size_t tag = settledUpTo_ + waiting_.size();
        waiting_.push_back(page.path);
        pending_.insert(waiting_.back());
        takeFailures(replacements_.add(tag, std::move(replacement)));
        settle();
    }

    void restoreInPlace(const HistoryPage& page, const files::PinnedFile& pinned, int keptFd,
                        const std::string& keptNow) {
        auto old = files::fingerprintOfFile(keptFd);
        if (auto* error = std::get_if<int>(&old)) {
            recorder_.discard(keptNow);
            outcome_.failed.push_back({folder_ + "/" + page.kept, *error});
            return;
        }
        recorder_.record(pinned, keptNow, std::get<files::ContentFingerprint>(old));
        int error = recorder_.writeRecords();
        if (error == 0 && syncfs(recorder_.fileSystemFd()) != 0)
            error = errno;
        if (error != 0) {
            outcome_.failed.push_back({recorder_.folder(), error});
            return;
        }
        if (auto failure = files::updateInPlace(folder_ + "/" + page.kept, pinned))
            outcome_.failed.push_back(*failure);
        else
            outcome_.addRestored(page.path);
    }

    void finishGroup() {
        takeFailures(replacements_.finish());
        settle();
    }

    /// Hands the pages of the groups put in place to the outcome, in their order, and forgets
    /// them: an undo holds the paths of no more than a group beside the run's records.
    void settle() {
        while (!waiting_.empty() && !replacements_.holds(settledUpTo_)) {
            pending_.erase(waiting_.front());
            if (!failedTags_.contains(settledUpTo_))
                outcome_.addRestored(std::move(waiting_.front()));
            waiting_.pop_front();
            ++settledUpTo_;
        }
    }

    void takeFailures(std::vector<files::DurableReplacements::Failure> failures) {
        for (auto& failure : failures) {
            if (failure.renamed)
                continue; // restored, though its file system did not confirm it
            failedTags_.insert(failure.tag);
            outcome_.failed.push_back({waiting_[failure.tag - settledUpTo_], failure.error.error});
        }
    }

    RunHistory history_;
    std::uint64_t run_;
    std::string folder_;
    files::TemporaryNames names_;
    HistoryRecorder& recorder_;
    UndoOutcome& outcome_;
    files::FolderOpener folders_ = files::FolderOpener::withoutAnyLink();
    /// Its own, so that reading ahead leaves `folders_` on the folder of the page being restored.
    files::FolderOpener foldersAhead_ = files::FolderOpener::withoutAnyLink();
    files::DiskReadsOfThread diskReads_;
    files::DurableReplacements replacements_;
    /// The pages of the replacements not yet put in place (or given up), by tag from
    /// `settledUpTo_` on; `pending_` finds them by path. A deque keeps each string where it is.
    std::deque<std::string> waiting_;
    std::unordered_set<std::string_view> pending_;
    std::size_t settledUpTo_ = 0;
    std::set<std::size_t> failedTags_;
};

} // namespace

namespace {

/// Finishes undo `number` of run `undone`, which was interrupted: it goes on recording into
/// the same run, so that it ends as one undo of that run.
/// Prunes the history after an undo, run `undo` spared.
void pruneAfterUndo(const RunHistory& history, std::uint64_t undo, std::size_t keep,
                    std::optional<std::uint64_t> keepBytes) {
    history.prune(keep);
    history.pruneToSize(keepBytes.value_or(history.defaultSizeKept()), undo);
}

std::variant<UndoOutcome, UndoRefusal> finishUndo(const files::ProgramFolder& programFolder, std::uint64_t number,
                                                  std::uint64_t undone, std::size_t keep,
                                                  std::optional<std::uint64_t> keepBytes) {
    RunHistory history(programFolder);
    if (!history.runWithoutPages(undone))
        return UndoRefusal{UndoRefusal::Reason::NoSuchRun, undone};
    auto resumed = HistoryRecorder::resume(programFolder, number);
    if (auto* error = std::get_if<files::FileError>(&resumed))
        return UndoRefusal{UndoRefusal::Reason::HistoryUnwritable, number, *error};
    auto& recorder = std::get<HistoryRecorder>(resumed);
    UndoOutcome outcome;
    outcome.undone = undone;
    outcome.finished = number;
    // The pages it put back before it was interrupted hold their old content again: passed over.
    Undo(programFolder, undone, recorder, outcome).restoreAll();
    if (recorder.recordedPages() > 0)
        outcome.recordedAs = number;
    recorder.finish();
    pruneAfterUndo(history, number, keep, keepBytes);
    return outcome;
}

/// The run that the undo `run` took back.
std::optional<std::uint64_t> undoneBy(const HistoryRun& run) {
    std::uint64_t undone = 0;
    auto [end, error] = std::from_chars(run.name.data(), run.name.data() + run.name.size(), undone);
    if (run.kind != kRunOfUndo || error != std::errc() || end != run.name.data() + run.name.size() || undone == 0)
        return std::nullopt;
    return undone;
}

} // namespace

std::variant<UndoOutcome, UndoRefusal> undoRun(const files::ProgramFolder& programFolder,
                                               const files::ProgramFolderLock&, std::optional<std::uint64_t> number,
                                               std::size_t keep, std::optional<std::uint64_t> keepBytes) {
    RunHistory history(programFolder);
    // A run or undo that was killed keeps the records of the pages it got to, and only those.
    history.settleInterrupted();
    if (!number) {
        number = history.newest();
        if (!number)
            return UndoRefusal{UndoRefusal::Reason::NoRuns};
        if (auto newest = history.runWithoutPages(*number); newest && newest->interrupted) {
            if (auto undone = undoneBy(*newest))
                return finishUndo(programFolder, *number, *undone, keep, keepBytes);
        }
    }
    if (!history.runWithoutPages(*number))
        return UndoRefusal{UndoRefusal::Reason::NoSuchRun, *number};

    // The run undone stays while the undo reads from it, however few runs are kept: the history
    // is pruned afterwards.
    auto started = HistoryRecorder::start(programFolder, kRunOfUndo, std::to_string(*number), SIZE_MAX, UINT64_MAX);
    if (auto* error = std::get_if<files::FileError>(&started))
        return UndoRefusal{UndoRefusal::Reason::HistoryUnwritable, *number, *error};
    auto& recorder = std::get<HistoryRecorder>(started);
    UndoOutcome outcome;
    outcome.undone = *number;
    Undo(programFolder, *number, recorder, outcome).restoreAll();
    if (outcome.restoredCount > 0)
        outcome.recordedAs = recorder.number();
    recorder.finish();
    pruneAfterUndo(history, recorder.number(), keep, keepBytes);
    return outcome;
}

} // namespace history
