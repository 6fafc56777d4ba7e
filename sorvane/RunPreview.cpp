#include "RunPreview.h"

#include "EarlierVisits.h"
#include "PageReading.h"
#include "RunPreparation.h"

#include <cerrno>
#include <map>
#include <new>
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
    const collect::PathList pages = collectPages(store_, settings, nullptr, problems);
    if (refusedForNoPages(pages, problems, sink_))
        return false;
    sink_.progressRange(0, static_cast<int>(pages.size()));

    // A look keeps no history: it replaces nothing.
    PageReading reading(*blocks, programFolder_, temporaryNames_, nullptr, readingRoots(settings));
    // A page that the run reaches more than once is shown once, at its first visit, as all its
    // visits leave it: each later visit of the run rewrites what the one before it wrote. A page
    // is named once for what kept it from changing, however often the run reaches it.
    const std::vector<std::size_t> earlier = earlierVisits(pages);
    // Only the pages that the run reaches again have later visits: a map, not a list a page.
    std::unordered_map<std::size_t, std::vector<std::size_t>> laterVisits;
    const std::vector<std::size_t> noLaterVisits;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        if (earlier[page] != kFirstVisit) {
            std::size_t first = earlier[page];
            while (earlier[first] != kFirstVisit)
                first = earlier[first];
            laterVisits[first].push_back(page);
        }
    }
    std::map<std::size_t, FileProblem> laterProblems;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        std::optional<FileProblem> problem;
        if (earlier[page] != kFirstVisit) {
            if (auto found = laterProblems.find(page); found != laterProblems.end())
                problem.emplace(std::move(found->second));
        } else {
            try {
                if (auto opened = reading.open(std::string(pages[page]), problem)) {
                    if (auto rewritten = RewrittenPage::of(*opened, *blocks, problem)) {
                        const auto visits = laterVisits.find(page);
                        for (std::size_t later : visits == laterVisits.end() ? noLaterVisits : visits->second) {
                            std::optional<FileProblem> again;
                            if (!rewritten->rewriteAgain(*blocks, again)) {
                                if (again)
                                    laterProblems.emplace(later, std::move(*again));
                                break;
                            }
                        }
                        if (rewritten->unchanged()) {
                            ++summary_.upToDatePages;
                        } else {
                            ++summary_.changedPages;
                            ++summary_.changedPagesByEncoding[rewritten->encodingName()];
                            summary_.blocks += rewritten->blocks();
                            changed(*rewritten);
                        }
                    }
                }
            } catch (const std::bad_alloc&) {
                problem.emplace(FileProblem::Kind::FileUnreadable, std::string(pages[page]), ENOMEM);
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
