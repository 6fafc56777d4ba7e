#include "RunUndo.h"

#include "HistoryRecorder.h"
#include "files/BoundedQueue.h"
#include "files/DurableReplacements.h"
#include "files/FileReplacement.h"
#include "files/InPlaceUpdate.h"
#include "files/PinnedFile.h"
#include "files/ReadingFromDisk.h"
#include "files/ReadingTurns.h"
#include "files/TemporaryNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace history {

namespace {

/// A page's content kept in the undo's history for a page not yet recorded: discarded unless a
/// record comes to name it, so that a page dropped before it is put back (looked at again, or
/// left when the undo stops) leaves nothing in the history.
class UnrecordedKeeping {
public:
    UnrecordedKeeping() = default;
    UnrecordedKeeping(HistoryRecorder& recorder, std::string name) : recorder_(&recorder), name_(std::move(name)) {}
    UnrecordedKeeping(UnrecordedKeeping&& other) noexcept
        : recorder_(std::exchange(other.recorder_, nullptr)), name_(std::move(other.name_)) {}
    UnrecordedKeeping& operator=(UnrecordedKeeping&& other) noexcept {
        if (this != &other) {
            discard();
            recorder_ = std::exchange(other.recorder_, nullptr);
            name_ = std::move(other.name_);
        }
        return *this;
    }
    ~UnrecordedKeeping() { discard(); }

    /// Its name, for the record that now names it.
    const std::string& recorded() {
        recorder_ = nullptr;
        return name_;
    }

private:
    void discard() {
        if (recorder_)
            recorder_->discard(name_);
        recorder_ = nullptr;
    }

    HistoryRecorder* recorder_ = nullptr;
    std::string name_;
};

/// What a look at a recorded page found, and, where it is to be put back, what was made ready
/// for that before anything is put in place.
struct CheckedPage {
    enum class Finding {
        Restorable,   ///< it holds what the run gave it
        ChangedSince, ///< changed (or removed) since the run
        AsItWas,      ///< the run never got to it (a kill before its rename)
        Failed,       ///< `failure` says why it could not be looked at or made ready
    };

    HistoryPage page;
    Finding finding = Finding::Failed;
    std::optional<files::OpenedPinnedFile> current; ///< Restorable: the page
    std::optional<files::FileHandle> kept;          ///< Restorable: its old content, in the run's folder
    struct stat keptStatus {};
    /// Made ready where its folder takes a new file: the page as it is now, kept in the undo's
    /// history under this name, and its old content written to `replacement`. Where it is
    /// written over in place, nothing is made ready.
    UnrecordedKeeping keptNow;
    std::optional<files::FileReplacement> replacement;
    files::FileError failure{};
};

/// Looks at `page` of the run whose folder is `runFolder`: whether its content is still what the
/// run gave it. Changes nothing, so that it may be done ahead on another thread.
CheckedPage check(HistoryPage page, const std::string& runFolder, files::FolderOpener& folders) {
    CheckedPage checked;
    checked.page = std::move(page);
    auto opened = openRecordedPage(checked.page, folders);
    if (auto* error = std::get_if<files::FileError>(&opened)) {
        checked.finding = error->error == ENOENT ? CheckedPage::Finding::ChangedSince : CheckedPage::Finding::Failed;
        checked.failure = *error;
        return checked;
    }
    auto& current = std::get<files::OpenedPinnedFile>(opened);
    auto fingerprint = files::fingerprintOfFile(current.file.fd());
    if (auto* error = std::get_if<int>(&fingerprint)) {
        checked.failure = {checked.page.path, *error};
        return checked;
    }
    auto kept = files::openRegularFile(runFolder + "/" + checked.page.kept, checked.keptStatus);
    if (auto* error = std::get_if<files::FileError>(&kept)) {
        checked.failure = *error;
        return checked;
    }
    auto& keptFile = std::get<files::FileHandle>(kept);
    if (std::get<files::ContentFingerprint>(fingerprint) != checked.page.newContent) {
        auto old = files::fingerprintOfFile(keptFile.fd());
        const bool asItWas =
            std::holds_alternative<files::ContentFingerprint>(old) &&
            std::get<files::ContentFingerprint>(old) == std::get<files::ContentFingerprint>(fingerprint);
        checked.finding = asItWas ? CheckedPage::Finding::AsItWas : CheckedPage::Finding::ChangedSince;
        return checked;
    }
    checked.finding = CheckedPage::Finding::Restorable;
    checked.current = std::move(current);
    checked.kept = std::move(keptFile);
    return checked;
}

/// Where `checked` is restorable through a new file, keeps the page as it is now in `recorder`'s
/// history and writes the old content (from the run's folder `runFolder`) to a new file, not yet
/// put in place: to be put in place, or dropped and its keeping discarded.
void makeReady(CheckedPage& checked, HistoryRecorder& recorder, files::TemporaryNames& names,
               const std::string& runFolder) {
    if (checked.finding != CheckedPage::Finding::Restorable || files::writableOnlyInPlace(checked.current->pinned))
        return;
    auto& [pinned, file] = *checked.current;
    auto keeping = recorder.keepOld(pinned, file.fd(), HistoryRecorder::Keeping::LinkWherePossible);
    if (auto* error = std::get_if<files::FileError>(&keeping)) {
        checked.finding = CheckedPage::Finding::Failed;
        checked.failure = {checked.page.path, error->error};
        return;
    }
    UnrecordedKeeping keptNow(recorder, std::move(std::get<std::string>(keeping)));
    const int keptFd = checked.kept->fd();
    auto begun = files::FileReplacement::begin(pinned, keptFd, checked.keptStatus, names);
    if (auto* failure = std::get_if<files::FileError>(&begun)) {
        checked.finding = CheckedPage::Finding::Failed;
        checked.failure = *failure;
        return;
    }
    auto& replacement = std::get<files::FileReplacement>(begun);
    std::optional<files::FileError> failure;
    if (int error = replacement.writer().writeContentOf(keptFd))
        failure = files::FileError{runFolder + "/" + checked.page.kept, error};
    else
        failure = replacement.writeOut(); // here, rather than on the thread that puts it in place
    if (failure) {
        checked.finding = CheckedPage::Finding::Failed;
        checked.failure = *failure;
        return;
    }
    checked.keptNow = std::move(keptNow);
    checked.replacement.emplace(std::move(replacement));
    // Neither is read again: a page waiting to be put in place holds its new file open, no more.
    file = files::FileHandle();
    checked.kept.reset();
}

/// The pages that the thread putting pages back changed lately, by hash, each with the number of
/// the record it was taking then. A page looked at ahead may since have been changed by a later
/// step of the same page (two lists of a batch): put in place with its group, or written over in
/// place. A hash that matches by chance costs a second look, no more.
class LateChanges {
public:
    /// `span`: how many records before the one being taken may still have been taken when its
    /// page was looked at.
    explicit LateChanges(std::size_t span) : span_(span) {}

    void add(std::size_t taking, std::string_view path) {
        const std::size_t hash = std::hash<std::string_view>{}(path);
        changes_.push_back({taking, hash});
        hashes_.insert(hash);
    }

    /// Whether `path` may have changed since record `taking` was looked at.
    bool mayHaveChanged(std::size_t taking, std::string_view path) {
        while (!changes_.empty() && changes_.front().taking + span_ < taking) {
            hashes_.erase(hashes_.find(changes_.front().hash));
            changes_.pop_front();
        }
        return hashes_.contains(std::hash<std::string_view>{}(path));
    }

private:
    struct Change {
        std::size_t taking;
        std::size_t hash;
    };

    std::size_t span_;
    std::deque<Change> changes_;
    std::unordered_multiset<std::size_t> hashes_;
};

/// Takes back the pages of one run, newest record first: looking threads (one per core, taking
/// the records in turns) look at the pages ahead and make each ready (keep it, write its old
/// content to a new file); the calling thread takes them in their order, records them and puts
/// them in place.
class Undo {
public:
    Undo(const files::ProgramFolder& programFolder, std::uint64_t run, HistoryRecorder& recorder, UndoOutcome& outcome)
        : history_(programFolder), run_(run), folder_(history_.folderOf(run)), names_(programFolder),
          recorder_(recorder), outcome_(outcome) {
        replacements_.recordInto(recorder_);
    }

    void restoreAll() {
        const std::size_t lookers = turns_.readers();
        std::vector<std::unique_ptr<files::BoundedQueue<CheckedPage>>> checked;
        for (std::size_t looker = 0; looker < lookers; ++looker)
            checked.push_back(std::make_unique<files::BoundedQueue<CheckedPage>>(pagesAhead_ / lookers));
        std::vector<std::exception_ptr> checkingFailed(lookers);
        std::vector<std::jthread> looking;
        // Declared after the threads, so that on leaving they are let go of before they are joined.
        struct CancelOnExit {
            std::vector<std::unique_ptr<files::BoundedQueue<CheckedPage>>>& queues;
            void operator()() {
                for (auto& queue : queues)
                    queue->cancel();
            }
            ~CancelOnExit() { (*this)(); }
        } cancel{checked};
        for (std::size_t looker = 0; looker < lookers; ++looker) {
            looking.emplace_back([this, looker, &checked, &checkingFailed] {
                try {
                    checkAll(looker, *checked[looker]);
                } catch (const Cancelled&) {
                } catch (...) {
                    checkingFailed[looker] = std::current_exception();
                }
                checked[looker]->finish();
            });
        }
        for (; std::optional<CheckedPage> page = checked[turns_.readerOf(taking_)]->pop(); ++taking_)
            take(std::move(*page));
        // Where a looking thread stopped early, the others are let go of what they still hold.
        cancel();
        for (std::jthread& thread : looking)
            thread.join();
        for (const std::exception_ptr& failure : checkingFailed) {
            if (failure)
                std::rethrow_exception(failure);
        }
        finishGroup();
    }

private:
    /// The calling thread let go of the pages looked at ahead.
    struct Cancelled {};

    /// On looking thread `looker`: looks at the recorded pages of its turns, makes each ready and
    /// hands it over. Where its last turn read from the disk, every page and its kept content
    /// are asked for first, so that the disk fetches them together rather than one after another.
    void checkAll(std::size_t looker, files::BoundedQueue<CheckedPage>& checked) {
        files::FolderOpener folders = files::FolderOpener::withoutAnyLink();
        // Its own, so that reading ahead leaves `folders` on the folder of the page looked at.
        files::FolderOpener foldersAhead = files::FolderOpener::withoutAnyLink();
        files::DiskReadsOfThread diskReads;
        std::vector<HistoryPage> turn;
        auto checkTurn = [&] {
            if (diskReads.sinceLastAsked()) {
                for (const HistoryPage& page : turn)
                    readAhead(page, foldersAhead);
            }
            for (HistoryPage& page : turn) {
                CheckedPage found = check(std::move(page), folder_, folders);
                makeReady(found, recorder_, names_, folder_);
                if (!checked.push(std::move(found)))
                    throw Cancelled{};
            }
            turn.clear();
        };
        std::size_t record = 0;
        history_.eachPageNewestFirst(run_, [&](HistoryPage&& page) {
            if (turns_.readerOf(record++) != looker)
                return;
            turn.push_back(std::move(page));
            if (turn.size() == files::ReadingTurns::kPagesInTurn)
                checkTurn();
        });
        checkTurn();
    }

    /// Asks the system to read `page` and its kept content now; what cannot be opened is left to `check`.
    void readAhead(const HistoryPage& page, files::FolderOpener& folders) const {
        auto opened = openRecordedPage(page, folders);
        if (auto* current = std::get_if<files::OpenedPinnedFile>(&opened))
            files::readBeginningAhead(current->file.fd());
        struct stat keptStatus {};
        auto kept = files::openRegularFile(folder_ + "/" + page.kept, keptStatus);
        if (auto* file = std::get_if<files::FileHandle>(&kept))
            files::readBeginningAhead(file->fd());
    }

    /// Puts back the page looked at (and made ready) as `ahead`, looking at it again where this
    /// thread may have changed it since.
    void take(CheckedPage&& ahead) {
        // A page replaced twice in the run (two lists of a batch) is put back one step at a
        // time: the later step must be in place before the earlier one is looked at. Put in
        // place now, it is among the late changes.
        if (pending_.contains(ahead.page.path))
            finishGroup();
        if (!lateChanges_.mayHaveChanged(taking_, ahead.page.path)) {
            put(ahead);
            return;
        }
        // What was made ready for it goes with `ahead`, its keeping discarded.
        CheckedPage again = check(std::move(ahead.page), folder_, folders_);
        makeReady(again, recorder_, names_, folder_);
        put(again);
    }

    void put(CheckedPage& checked) {
        switch (checked.finding) {
        case CheckedPage::Finding::Restorable:
            if (checked.replacement)
                putInPlace(checked);
            else
                restoreInPlace(checked);
            return;
        case CheckedPage::Finding::ChangedSince:
            outcome_.changedSince.push_back(checked.page.path);
            return;
        case CheckedPage::Finding::AsItWas:
            return;
        case CheckedPage::Finding::Failed:
            outcome_.failed.push_back(checked.failure);
            return;
        }
    }

    void putInPlace(CheckedPage& checked) {
        files::FileReplacement& replacement = *checked.replacement;
        recorder_.record(checked.current->pinned, checked.keptNow.recorded(), replacement.writer().fingerprint());
        const std::size_t tag = settledUpTo_ + waiting_.size();
        waiting_.push_back(checked.page.path);
        pending_.insert(waiting_.back());
        takeFailures(replacements_.add(tag, std::move(replacement)));
        settle();
    }

    /// Puts back a page whose folder takes no new file by writing over it, as the run did.
    void restoreInPlace(CheckedPage& checked) {
        const HistoryPage& page = checked.page;
        const files::PinnedFile& pinned = checked.current->pinned;
        auto keeping = recorder_.keepOld(pinned, checked.current->file.fd(), HistoryRecorder::Keeping::Copy);
        if (auto* error = std::get_if<files::FileError>(&keeping)) {
            outcome_.failed.push_back({page.path, error->error});
            return;
        }
        const std::string& keptNow = std::get<std::string>(keeping);
        // The records of the pages waiting in the group must not go out with this page's.
        finishGroup();
        auto old = files::fingerprintOfFile(checked.kept->fd());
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
        lateChanges_.add(taking_, page.path);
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
            lateChanges_.add(taking_, waiting_.front());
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
    /// For the pages this thread looks at again.
    files::FolderOpener folders_ = files::FolderOpener::withoutAnyLink();
    files::DurableReplacements replacements_;
    /// The looking threads, each taking the records of its turns.
    const files::ReadingTurns turns_;
    /// Pages looked at ahead, at most, by all looking threads: each holds its new file open (one
    /// written over in place, the page and its old content), as a page of a group does.
    const std::size_t pagesAhead_ = std::max(files::DurableReplacements::groupSizeForOpenFiles(), turns_.readers());
    /// The number of the record being taken, newest first from 0.
    std::size_t taking_ = 0;
    /// While a looking thread looks at a page, it holds no more than its share of `pagesAhead_`
    /// records handed over and not yet taken; the records of its turns lie among those of the
    /// others, so that the record being taken lies less than that share times the number of
    /// looking threads, and two turns of each, before the page looked at.
    LateChanges lateChanges_{pagesAhead_ + 2 * turns_.readers() * files::ReadingTurns::kPagesInTurn};
    /// The pages of the replacements not yet put in place (or given up), by tag from
    /// `settledUpTo_` on; `pending_` finds them by path. A deque keeps each string where it is.
    std::deque<std::string> waiting_;
    std::unordered_set<std::string_view> pending_;
    std::size_t settledUpTo_ = 0;
    std::set<std::size_t> failedTags_;
};

} // namespace

namespace {

/// Prunes the history after an undo, run `undo` spared; `undoBytes`, where known, is the room it
/// takes, which spares measuring every file it keeps.
void pruneAfterUndo(const RunHistory& history, std::uint64_t undo, std::size_t keep,
                    std::optional<std::uint64_t> keepBytes, std::optional<std::uint64_t> undoBytes = std::nullopt) {
    history.prune(keep);
    history.pruneToSize(keepBytes.value_or(history.defaultSizeKept()), undo, undoBytes);
}

/// Finishes undo `number` of run `undone`, which was interrupted: it goes on recording into
/// the same run, so that it ends as one undo of that run.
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
    // Everything this undo keeps went through its recorder (an undo finished later does not).
    pruneAfterUndo(history, recorder.number(), keep, keepBytes, recorder.roomTaken());
    return outcome;
}

} // namespace history
