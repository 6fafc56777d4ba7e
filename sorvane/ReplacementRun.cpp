#include "ReplacementRun.h"

#include "OpeningAhead.h"
#include "PageCounting.h"
#include "PagePlan.h"
#include "PageReading.h"
#include "RunPages.h"
#include "WorkTableFilling.h"
#include "files/BoundedQueue.h"
#include "files/ReadingTurns.h"

#include "files/DurableReplacements.h"
#include "files/InPlaceUpdate.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace sorvane {

namespace {

constexpr std::string_view kContentScratch = "dam.dat";
constexpr std::string_view kCopyScratch = "dum.dat";
/// How many pages that need something done the reading threads may run ahead of the one that
/// puts them in place: enough to go on reading while a group is synced, few enough to stay well
/// within the open files allowed (which the size of a group follows).
std::size_t pagesAhead() {
    return 2 * files::DurableReplacements::groupSizeForOpenFiles();
}

/// While the work table is filled nothing is put in place, and the reading threads may go
/// further ahead: up to this many pages that need something done, each holding at most two files
/// open (its new content and its folder), within half the open files allowed beyond a thousand.
/// Pages that need nothing are not counted: a run over a million pages already up to date reads
/// them all while the table is filled.
constexpr std::size_t kMostPagesAheadWhileFilling = 8192;

std::size_t pagesAheadWhileFilling() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return pagesAhead();
    if (limit.rlim_cur == RLIM_INFINITY)
        return kMostPagesAheadWhileFilling;
    const std::size_t spare = limit.rlim_cur > 1024 ? (limit.rlim_cur - 1024) / 4 : 0;
    return std::clamp(spare, pagesAhead(), kMostPagesAheadWhileFilling);
}

/// The problems of a run, each with the place of its page in the run, so that they are told in
/// the order of the pages however late a group's failures come in.
class ProblemsInOrder {
public:
    void add(std::size_t page, FileProblem problem) { problems_.push_back({page, std::move(problem)}); }

    /// Forgets the problems of `page` and of the pages after it: the run stopped before them.
    void dropFrom(std::size_t page) {
        std::erase_if(problems_, [page](const Numbered& numbered) { return numbered.page >= page; });
    }

    std::vector<FileProblem> sorted() {
        std::stable_sort(problems_.begin(), problems_.end(),
                         [](const Numbered& a, const Numbered& b) { return a.page < b.page; });
        std::vector<FileProblem> problems;
        for (Numbered& numbered : problems_)
            problems.push_back(std::move(numbered.problem));
        return problems;
    }

private:
    struct Numbered {
        std::size_t page;
        FileProblem problem;
    };
    std::vector<Numbered> problems_;
};

/// A page read ahead: nothing where it needs nothing of the thread that puts pages in place (most
/// pages of a site already up to date), so that such a page costs its queue a pointer rather than
/// a whole outcome, and need not count towards what the queue holds.
using ReadAhead = std::unique_ptr<PageOutcome>;

ReadAhead readAhead(PageOutcome outcome) {
    if (!outcome.problem && !outcome.replacement && !outcome.inPlace)
        return nullptr;
    return std::make_unique<PageOutcome>(std::move(outcome));
}

/// Takes back what was made ready for a page that the run does not get to: the copy of its old
/// content (its new content goes with its replacement).
void takeBack(history::HistoryRecorder* history, const PageOutcome& outcome) {
    if (history && outcome.replacement && !outcome.kept.empty())
        history->discard(outcome.kept);
}

/// Puts the pages that the reading threads rewrote in place, in their order: most through
/// durable groups; those whose folder takes no new file, and the last page, through the copy
/// scratch file. Where the history has no room to keep a page's old content, the run stops
/// before that page: the pages before it go in place, none after it.
class PagePlacing {
public:
    /// Sets `stopped` where the run stops, for the reading threads to see.
    PagePlacing(PageReading& reading, std::string copyScratch, ProblemsInOrder& problems, files::TemporaryNames& names,
                const collect::PathList& pages, history::HistoryRecorder* history, std::atomic<bool>& stopped)
        : reading_(reading), copyScratch_(std::move(copyScratch)), problems_(problems), names_(names), pages_(pages),
          history_(history), stopped_(stopped) {
        if (history_)
            replacements_.recordInto(*history_);
    }

    /// A later visit of a page is read only once the visit before it is in place, so that it
    /// rewrites what that visit made of the page, as a run on one thread would.
    void placeLaterVisit(std::size_t page, std::size_t earlier) {
        if (replacements_.holds(earlier))
            addFailures(replacements_.finish());
        if (!stopped())
            place(page, reading_.read(std::string(pages_[page])));
    }

    void place(std::size_t page, PageOutcome outcome) {
        if (stopped()) {
            takeBack(history_, outcome);
            return;
        }
        if (outcome.problem && outcome.problem->roomNeeded > 0) {
            // The pages before this one still go in place, once the copies read ahead of it have
            // given their room back.
            stop(page, std::move(*outcome.problem));
            return;
        }
        if (outcome.problem)
            problems_.add(page, std::move(*outcome.problem));
        if (outcome.replacement) {
            if (history_)
                history_->record(outcome.replacement->original(), outcome.kept,
                                 outcome.replacement->writer().fingerprint());
            replaced_[page] = true;
            addFailures(replacements_.add(page, std::move(*outcome.replacement)));
        }
        if (outcome.inPlace) {
            // Pages are put in place in their order, so the group before this page goes first.
            addFailures(replacements_.finish());
            if (!stopped())
                rewriteThroughScratch(page, *outcome.inPlace, Placement::InPlace);
        }
    }

    /// Set once the run stops for want of room in the history.
    bool stopped() const { return stopped_.load(); }

    /// The last page goes through the copy scratch file, which afterwards holds its rewritten copy
    /// whether or not it needed a change.
    void placeLast(std::size_t page, const std::string& path) {
        addFailures(replacements_.finish());
        if (stopped())
            return;
        std::optional<FileProblem> problem;
        if (auto opened = reading_.open(path, problem))
            rewriteThroughScratch(page, *opened, Placement::Replaced);
        if (problem)
            report(page, std::move(*problem));
    }

    void finish() {
        addFailures(replacements_.finish());
        if (stoppedAt_) {
            // Only the page the run stopped at is named: it got to none after it.
            problems_.dropFrom(*stoppedAt_);
            problems_.add(*stoppedAt_, std::move(*stopProblem_));
        }
    }

    std::vector<std::string>& inPlace() { return inPlace_; }

    /// Whether the visit `page` gave its page new content (confirmed on disk or not).
    bool replaced(std::size_t page) const { return replaced_[page]; }
    /// The visits the run got to: up to the one it stopped at, that one included.
    std::size_t reached() const { return stoppedAt_ ? *stoppedAt_ + 1 : pages_.size(); }

private:
    enum class Placement { Replaced, InPlace };

    void rewriteThroughScratch(std::size_t page, OpenedPage& opened, Placement placement) {
        auto& [pinned, reader] = opened;
        try {
            auto created = files::LineWriter::create(copyScratch_);
            if (auto* error = std::get_if<files::FileError>(&created)) {
                scratchUnwritable(page, pinned.path, error->error);
                return;
            }
            auto& copy = std::get<files::LineWriter>(created);
            std::optional<FileProblem> left;
            auto plan = planWholePage(reader, reading_.blocks(), left);
            copy.compareWithOld();
            reader.compareWith(copy.comparison());
            // A page left for its encoding still leaves its copy, as any other last page does.
            BlockRewriteResult result =
                plan ? rewriteBlocks(reader, *plan->blocks, copy, plan->byteOrderMark) : copyLines(reader, copy);
            reader.compareWith(nullptr);
            if (auto failure = copy.close()) {
                scratchUnwritable(page, pinned.path, failure->error);
                return;
            }
            if (left) {
                problems_.add(page, std::move(*left));
                return;
            }
            // Decided before the old content is kept: a page written over in place keeps only a copy.
            if (placement == Placement::Replaced && files::writableOnlyInPlace(pinned))
                placement = Placement::InPlace;
            std::optional<FileProblem> problem;
            // A page whose copy holds its own bytes is up to date: it is left as it is.
            if (!toBeReplaced(pinned.path, result, reader.error(), problem) || copy.sameAsOld() ||
                !keptInHistory(opened, copy, placement, problem)) {
                if (problem)
                    report(page, std::move(*problem));
                return;
            }
            std::optional<files::FileError> failure;
            if (placement == Placement::Replaced) {
                failure = files::copyOver(copyScratch_, pinned, reader.fd(), names_);
            } else {
                failure = files::updateInPlace(copyScratch_, pinned);
                if (!failure)
                    inPlace_.push_back(pinned.path);
            }
            if (!failure) {
                replaced_[page] = true;
                return;
            }
            if (failure->path == copyScratch_)
                scratchUnwritable(page, pinned.path, failure->error);
            else
                problems_.add(page, {FileProblem::Kind::FileNotReplaced, pinned.path, failure->error});
        } catch (const std::bad_alloc&) {
            problems_.add(page, {FileProblem::Kind::FileNotReplaced, pinned.path, ENOMEM});
        }
    }

    /// Keeps the old content of a page about to get the content written by `copy`, with its
    /// record, durably in the history (where there is one).
    bool keptInHistory(const OpenedPage& opened, const files::LineWriter& copy, Placement placement,
                       std::optional<FileProblem>& problem) {
        auto kept =
            reading_.keepOld(opened, problem,
                             placement == Placement::InPlace ? history::HistoryRecorder::Keeping::Copy
                                                             : history::HistoryRecorder::Keeping::LinkWherePossible);
        if (!kept)
            return false;
        if (!history_)
            return true;
        history_->record(opened.pinned, *kept, copy.fingerprint());
        int error = history_->writeRecords();
        if (error == 0 && syncfs(history_->fileSystemFd()) != 0)
            error = errno;
        if (error != 0) {
            problem.emplace(FileProblem::Kind::HistoryNotKept, opened.pinned.path, error, history_->folder());
            if (history::HistoryRecorder::lacksRoom(error))
                problem->roomNeeded = history_->roomFor(history_->unwrittenRecordBytes());
        }
        return error == 0;
    }

    void report(std::size_t page, FileProblem problem) {
        if (problem.roomNeeded > 0)
            stop(page, std::move(problem));
        else
            problems_.add(page, std::move(problem));
    }

    /// Stops the run before `page`, whose old content the history has no room for; a stop at an
    /// earlier page (the first of a group whose records did not fit) wins.
    void stop(std::size_t page, FileProblem problem) {
        if (stoppedAt_ && *stoppedAt_ <= page)
            return;
        stoppedAt_ = page;
        // The history folder is named rather than this run's, which goes when it changed nothing.
        const std::string& run = history_->folder();
        problem.scratch = run.substr(0, run.rfind('/'));
        stopProblem_.emplace(std::move(problem));
        stopped_.store(true);
        history_->stopForRoom();
    }

    void scratchUnwritable(std::size_t page, const std::string& path, int error) {
        problems_.add(page, {FileProblem::Kind::CopyScratchUnwritable, path, error, copyScratch_});
    }

    void addFailures(std::vector<files::DurableReplacements::Failure> failures) {
        for (auto& failure : failures) {
            const std::string path(pages_[failure.tag]);
            if (!failure.renamed)
                replaced_[failure.tag] = false;
            if (failure.renamed)
                problems_.add(failure.tag, {FileProblem::Kind::NotSurelyOnDisk, path, failure.error.error});
            else if (history_ && failure.error.path == history_->folder()) {
                // Its record was not written (nor is its old content kept any longer): it was left.
                FileProblem problem{FileProblem::Kind::HistoryNotKept, path, failure.error.error, history_->folder()};
                if (history::HistoryRecorder::lacksRoom(failure.error.error))
                    problem.roomNeeded = history_->roomFor(history_->unwrittenRecordBytes());
                report(failure.tag, std::move(problem));
            } else if (failure.error.path != path)
                problems_.add(failure.tag,
                              {FileProblem::Kind::HistoryNotKept, path, failure.error.error, failure.error.path});
            else
                problems_.add(failure.tag, {FileProblem::Kind::FileNotReplaced, path, failure.error.error});
        }
    }

    PageReading& reading_;
    std::string copyScratch_;
    ProblemsInOrder& problems_;
    files::TemporaryNames& names_;
    const collect::PathList& pages_;
    history::HistoryRecorder* history_;
    files::DurableReplacements replacements_;
    std::vector<std::string> inPlace_;
    std::atomic<bool>& stopped_;
    std::optional<std::size_t> stoppedAt_;
    std::optional<FileProblem> stopProblem_;
    std::vector<bool> replaced_ = std::vector<bool>(pages_.size());
};

} // namespace

ReplacementRun::ReplacementRun(store::Store& store, const files::ProgramFolder& programFolder,
                               const files::ProgramFolderLock&, RunSink& sink, history::HistoryRecorder* history)
    : store_(store), programFolder_(programFolder), sink_(sink), history_(history), temporaryNames_(programFolder) {}

bool ReplacementRun::renewal(const ListSettings& settings) {
    // A run of a batch whose history ran out of room for an earlier list changes nothing more.
    if (history_ && history_->stoppedForRoom())
        return true;
    // The collection empties the work table in its own transaction, one commit for both; a list
    // refused before it still leaves the table empty.
    auto refused = [this] {
        store_.Execute("DELETE FROM データ ;");
        return false;
    };
    std::optional<ListBlocks> blocks = ListBlocks::of(settings, sink_);
    if (!blocks)
        return refused();

    std::string contentScratch = programFolder_.file(kContentScratch);
    auto created = files::LineWriter::create(contentScratch);
    std::optional<files::FileError> failure;
    if (auto* error = std::get_if<files::FileError>(&created)) {
        failure = *error;
    } else {
        auto& writer = std::get<files::LineWriter>(created);
        for (const std::string& line : blocks->scratchContent())
            writer.writeLine(line);
        failure = writer.close();
    }
    if (failure) {
        sink_.scratchNotWritable(failure->path, failure->error);
        return refused();
    }

    std::vector<FileProblem> folderProblems;
    RunPages runPages;
    ProblemsInOrder problems;
    const std::vector<std::string> roots = readingRoots(settings);
    PageReading mainReading(*blocks, programFolder_, temporaryNames_, history_, roots);
    std::atomic<bool> stopped = false;
    std::optional<PagePlacing> placing;
    const collect::PathList& pages = runPages.paths();
    const std::vector<std::size_t>& earlier = runPages.earlier();
    auto laterVisit = [&earlier](std::size_t page) { return earlier[page] != kFirstVisit; };
    {
        // Reading threads take the pages in turns from the first pages the walk finds, while
        // this thread walks, then puts them in place in their order and reports. It reads a
        // page's later visits itself.
        const files::ReadingTurns turns;
        const std::size_t readers = turns.readers();
        std::vector<std::unique_ptr<files::BoundedQueue<ReadAhead>>> outcomes;
        const std::size_t aheadWhileFilling = pagesAheadWhileFilling();
        for (std::size_t i = 0; i < readers; ++i)
            outcomes.push_back(std::make_unique<files::BoundedQueue<ReadAhead>>(aheadWhileFilling / readers));
        std::vector<std::jthread> reading;
        // The work table is filled while the walk goes on and the reading threads go ahead. No
        // page is put in place before it is committed, so a store that fails leaves every page as
        // it was.
        WorkTableFilling filling(store_, runPages);
        // Declared after the threads, so that on leaving they are let go of before they are joined.
        struct CancelOnExit {
            std::vector<std::unique_ptr<files::BoundedQueue<ReadAhead>>>& queues;
            RunPages& pages;
            ~CancelOnExit() {
                pages.finish();
                for (auto& queue : queues)
                    queue->cancel();
            }
        } cancelOnExit{outcomes, runPages};
        for (std::size_t first = 0; first < readers; ++first) {
            reading.emplace_back([&, first] {
                files::BoundedQueue<ReadAhead>& queue = *outcomes[first];
                PageReading reader(*blocks, programFolder_, temporaryNames_, history_, roots);
                OpeningAhead opening;
                for (std::size_t page = turns.firstPageOf(first); !stopped.load();
                     page = turns.nextPageOfSameReader(page)) {
                    std::optional<RunPages::Page> next = runPages.waitFor(page, files::ReadingTurns::lastOfTurn(page));
                    if (!next)
                        break;
                    opening.atPage(page, reader, [&runPages](std::size_t ahead) -> std::optional<std::string> {
                        std::optional<RunPages::Page> known = runPages.known(ahead);
                        if (!known || known->laterVisit)
                            return std::nullopt;
                        return std::move(known->path);
                    });
                    if (next->laterVisit)
                        continue;
                    ReadAhead read = readAhead(reader.read(next->path));
                    const bool holdsSomething = read != nullptr;
                    if (!queue.push(std::move(read), holdsSomething))
                        break;
                }
                queue.finish();
            });
        }
        // Takes back the pages read ahead that the run does not get to.
        auto takeBackReadAhead = [&] {
            for (auto& queue : outcomes) {
                while (std::optional<ReadAhead> page = queue->pop()) {
                    if (*page)
                        takeBack(history_, **page);
                }
            }
        };
        try {
            walkPages(settings, &temporaryNames_, folderProblems, runPages);
        } catch (...) {
            stopped.store(true);
            runPages.finish();
            takeBackReadAhead();
            throw;
        }
        runPages.finish();
        try {
            filling.commit();
        } catch (...) {
            stopped.store(true);
            takeBackReadAhead();
            throw;
        }
        if (refusedForNoPages(pages, folderProblems, sink_))
            return false;
        sink_.progressRange(0, static_cast<int>(pages.size()));
        placing.emplace(mainReading, programFolder_.file(kCopyScratch), problems, temporaryNames_, pages, history_,
                        stopped);
        for (auto& queue : outcomes)
            queue->setCapacity(pagesAhead() / readers);
        for (std::size_t page = 0; page + 1 < pages.size() && !placing->stopped(); ++page) {
            if (laterVisit(page)) {
                placing->placeLaterVisit(page, earlier[page]);
            } else {
                std::optional<ReadAhead> outcome = outcomes[turns.readerOf(page)]->pop();
                if (!outcome)
                    break;
                if (*outcome)
                    placing->place(page, std::move(**outcome));
            }
            sink_.progressValue(static_cast<int>(page + 1));
        }
        // After a stop, the reading threads read no more.
        takeBackReadAhead();
    }
    const std::size_t last = pages.size() - 1;
    placing->placeLast(last, std::string(pages[last]));
    placing->finish();
    sink_.progressValue(static_cast<int>(pages.size()));

    if (!placing->inPlace().empty())
        sink_.updatedInPlace(placing->inPlace(), programFolder_.file(kCopyScratch));
    std::vector<FileProblem> sorted = std::move(folderProblems);
    const std::size_t folderProblemCount = sorted.size();
    for (FileProblem& problem : problems.sorted())
        sorted.push_back(std::move(problem));
    counts_ = countPages(
        pages, earlier, placing->reached(), [&placing](std::size_t page) { return placing->replaced(page); },
        std::vector<FileProblem>(sorted.begin() + static_cast<std::ptrdiff_t>(folderProblemCount), sorted.end()));
    if (!sorted.empty())
        sink_.problems(sorted);
    return true;
}

} // namespace sorvane
