#include "RunPreview.h"

#include "OpeningAhead.h"
#include "PageReading.h"
#include "RunPreparation.h"
#include "files/BoundedQueue.h"
#include "files/ReadingTurns.h"

#include <cerrno>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

namespace sorvane {

namespace {

/// The sink of a look at one page: the refusals of the list were told when its pages were
/// listed, so they are not told again.
class SilentSink : public RunSink {
public:
    void message(const std::string&, const std::string&) override {}
    void contentFileMissing(const std::string&) override {}
    void contentFileUnreadable(const std::string&, int) override {}
    void contentHasForeignByte(const ForeignByte&) override {}
    void scratchNotWritable(const std::string&, int) override {}
    void progressRange(int, int) override {}
    void progressValue(int) override {}
    void updatedInPlace(const std::vector<std::string>&, const std::string&) override {}
    void problems(const std::vector<FileProblem>&) override {}
};

/// How many changed pages each reading thread may hold ahead of the thread that shows them: each
/// holds its old and new content and a file or two open.
constexpr std::size_t kChangedPagesAhead = 32;

/// What a reading thread found at a page's first visit.
struct LookedAtPage {
    std::optional<RewrittenPage> changed; ///< as all the run's visits would leave it, where they change it
    bool upToDate = false;
    std::optional<FileProblem> problem;
    /// What kept a later visit of the page from changing it, by the visit's place in the run.
    std::vector<std::pair<std::size_t, FileProblem>> laterProblems;
    std::exception_ptr failure; ///< thrown while looking: this thread throws it again
};

/// Nothing where the page holds no block and could be read (most pages of a site), so that such a
/// page costs its queue a pointer.
using LookedAhead = std::unique_ptr<LookedAtPage>;

/// Rewrites the page at `path` as the run's first visit of it would, then as each of its later
/// `visits` would.
LookedAhead lookAt(PageReading& reading, const ListBlocks& blocks, std::string_view path,
                   const std::vector<std::size_t>& visits) {
    auto looked = std::make_unique<LookedAtPage>();
    try {
        if (auto opened = reading.open(std::string(path), looked->problem)) {
            if (auto rewritten = RewrittenPage::of(*opened, blocks, looked->problem)) {
                for (std::size_t later : visits) {
                    std::optional<FileProblem> again;
                    if (!rewritten->rewriteAgain(blocks, again)) {
                        if (again)
                            looked->laterProblems.emplace_back(later, std::move(*again));
                        break;
                    }
                }
                if (rewritten->unchanged())
                    looked->upToDate = true;
                else
                    looked->changed.emplace(std::move(*rewritten));
            }
        }
    } catch (const std::bad_alloc&) {
        looked->problem.emplace(FileProblem::Kind::FileUnreadable, std::string(path), ENOMEM);
    } catch (...) {
        looked->failure = std::current_exception();
    }
    if (!looked->changed && !looked->upToDate && !looked->problem && looked->laterProblems.empty() && !looked->failure)
        return nullptr;
    return looked;
}

} // namespace

RunPreview::RunPreview(store::Store& store, const files::ProgramFolder& programFolder, RunSink& sink)
    : store_(store), programFolder_(programFolder), sink_(sink), temporaryNames_(programFolder) {}

bool RunPreview::look(const ListSettings& settings, const std::function<void(const RewrittenPage&)>& changed) {
    summary_ = {};
    unterminated_.clear();
    // The collection empties the work table in its own transaction; a look refused before it
    // still leaves the table empty, as a run does.
    std::optional<ListBlocks> blocks = ListBlocks::of(settings, sink_);
    if (!blocks) {
        store_.Execute("DELETE FROM データ ;");
        return false;
    }

    std::vector<FileProblem> problems;
    // No leftovers are removed: a look changes nothing in the folders.
    RunPages runPages;
    collectPages(store_, settings, nullptr, problems, runPages);
    const collect::PathList& pages = runPages.paths();
    if (refusedForNoPages(pages, problems, sink_))
        return false;
    sink_.progressRange(0, static_cast<int>(pages.size()));

    // A page that the run reaches more than once is shown once, at its first visit, as all its
    // visits leave it: each later visit of the run rewrites what the one before it wrote. A page
    // is named once for what kept it from changing, however often the run reaches it.
    const std::vector<std::size_t>& earlier = runPages.earlier();
    // Only the pages that the run reaches again have later visits: a map, not a list a page.
    std::unordered_map<std::size_t, std::vector<std::size_t>> laterVisits;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        if (earlier[page] != kFirstVisit) {
            std::size_t first = earlier[page];
            while (earlier[first] != kFirstVisit)
                first = earlier[first];
            laterVisits[first].push_back(page);
        }
    }
    const std::vector<std::size_t> noLaterVisits;
    auto laterVisitsOf = [&](std::size_t page) -> const std::vector<std::size_t>& {
        const auto visits = laterVisits.find(page);
        return visits == laterVisits.end() ? noLaterVisits : visits->second;
    };

    // Reading threads look at the pages in turns, each page at its first visit; this thread
    // takes what they found in the run's order, so that pages are shown and counted as before.
    const std::vector<std::string> roots = readingRoots(settings);
    const files::ReadingTurns turns;
    std::vector<std::unique_ptr<files::BoundedQueue<LookedAhead>>> queues;
    for (std::size_t i = 0; i < turns.readers(); ++i)
        queues.push_back(std::make_unique<files::BoundedQueue<LookedAhead>>(kChangedPagesAhead));
    std::vector<std::jthread> reading;
    // Declared after the threads, so that on leaving they are let go of before they are joined.
    struct CancelOnExit {
        std::vector<std::unique_ptr<files::BoundedQueue<LookedAhead>>>& queues;
        ~CancelOnExit() {
            for (auto& queue : queues)
                queue->cancel();
        }
    } cancelOnExit{queues};
    for (std::size_t first = 0; first < turns.readers(); ++first) {
        reading.emplace_back([&, first] {
            files::BoundedQueue<LookedAhead>& queue = *queues[first];
            // A look keeps no history: it replaces nothing.
            PageReading reader(*blocks, programFolder_, temporaryNames_, nullptr, roots);
            OpeningAhead opening;
            for (std::size_t page = turns.firstPageOf(first); page < pages.size();
                 page = turns.nextPageOfSameReader(page)) {
                opening.atPage(page, reader, [&](std::size_t ahead) -> std::optional<std::string> {
                    if (ahead >= pages.size() || earlier[ahead] != kFirstVisit)
                        return std::nullopt;
                    return std::string(pages[ahead]);
                });
                if (earlier[page] != kFirstVisit)
                    continue;
                LookedAhead looked = lookAt(reader, *blocks, pages[page], laterVisitsOf(page));
                const bool holdsPage = looked && looked->changed;
                if (!queue.push(std::move(looked), holdsPage))
                    break;
            }
            queue.finish();
        });
    }

    std::map<std::size_t, FileProblem> laterProblems;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        std::optional<FileProblem> problem;
        if (earlier[page] != kFirstVisit) {
            if (auto found = laterProblems.find(page); found != laterProblems.end())
                problem.emplace(std::move(found->second));
        } else {
            std::optional<LookedAhead> looked = queues[turns.readerOf(page)]->pop();
            if (!looked)
                break;
            if (LookedAtPage* at = looked->get()) {
                if (at->failure)
                    std::rethrow_exception(at->failure);
                problem = std::move(at->problem);
                for (auto& [later, laterProblem] : at->laterProblems)
                    laterProblems.emplace(later, std::move(laterProblem));
                if (at->upToDate) {
                    ++summary_.upToDatePages;
                } else if (at->changed) {
                    ++summary_.changedPages;
                    ++summary_.changedPagesByEncoding[at->changed->encodingName()];
                    summary_.blocks += at->changed->blocks();
                    try {
                        changed(*at->changed);
                    } catch (const std::bad_alloc&) {
                        problem.emplace(FileProblem::Kind::FileUnreadable, std::string(pages[page]), ENOMEM);
                    }
                }
            }
        }
        if (problem) {
            if (problem->kind == FileProblem::Kind::Unterminated) {
                ++summary_.unterminatedPages;
                unterminated_.push_back(problem->path);
            } else if (problem->kind == FileProblem::Kind::EncodingNotWritten ||
                       problem->kind == FileProblem::Kind::EncodingCannotHold) {
                ++summary_.encodingLeftPages;
            } else {
                ++summary_.unreadPages;
            }
            problems.push_back(std::move(*problem));
        }
        sink_.progressValue(static_cast<int>(page + 1));
    }
    if (!problems.empty())
        sink_.problems(problems);
    return true;
}

std::optional<RewrittenPage> lookAtPage(const files::ProgramFolder& programFolder, const ListSettings& settings,
                                        const std::string& path, std::optional<FileProblem>& problem) {
    SilentSink silent;
    std::optional<ListBlocks> blocks = ListBlocks::of(settings, silent);
    if (!blocks)
        return std::nullopt;
    files::TemporaryNames names(programFolder);
    PageReading reading(*blocks, programFolder, names, nullptr, readingRoots(settings));
    auto opened = reading.open(path, problem);
    if (!opened)
        return std::nullopt;
    auto page = RewrittenPage::of(*opened, *blocks, problem);
    if (page && page->unchanged())
        return std::nullopt;
    return page;
}

} // namespace sorvane
