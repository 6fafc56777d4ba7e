#include "RunPreview.h"

#include "PageReading.h"
#include "RunPreparation.h"

#include <cerrno>
#include <new>
#include <set>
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

RunPreview::RunPreview(store::Store& store, const store::ProgramFolder& programFolder, RunSink& sink)
    : store_(store), programFolder_(programFolder), sink_(sink), temporaryNames_(programFolder) {}

bool RunPreview::look(const ListSettings& settings, const std::function<void(const RewrittenPage&)>& changed) {
    summary_ = {};
    unterminated_.clear();
    store_.Execute("DELETE FROM データ ;");
    std::optional<ListBlocks> blocks = ListBlocks::of(settings, sink_);
    if (!blocks)
        return false;

    std::vector<FileProblem> problems;
    // No leftovers are removed: a look changes nothing in the folders.
    const std::vector<std::string> pages = collectPages(store_, settings, nullptr, problems);
    if (refusedForNoPages(pages, problems, sink_))
        return false;
    sink_.progressRange(0, static_cast<int>(pages.size()));

    // A look keeps no history: it replaces nothing.
    PageReading reading(*blocks, programFolder_, temporaryNames_, nullptr);
    std::set<std::pair<dev_t, ino_t>> seen;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        std::optional<FileProblem> problem;
        try {
            if (auto opened = reading.open(pages[page], problem)) {
                const auto& status = opened->pinned.status;
                // A page collected twice is shown once: the second pass of a run finds it rewritten.
                if (seen.insert({status.st_dev, status.st_ino}).second) {
                    if (auto rewritten = RewrittenPage::of(*opened, *blocks, problem)) {
                        ++summary_.changedPages;
                        ++summary_.changedPagesByEncoding[rewritten->encodingName()];
                        summary_.blocks += rewritten->blocks();
                        changed(*rewritten);
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            problem.emplace(FileProblem::Kind::FileUnreadable, pages[page], ENOMEM);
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

std::optional<RewrittenPage> lookAtPage(const store::ProgramFolder& programFolder, const ListSettings& settings,
                                        const std::string& path, std::optional<FileProblem>& problem) {
    SilentSink silent;
    std::optional<ListBlocks> blocks = ListBlocks::of(settings, silent);
    if (!blocks)
        return std::nullopt;
    store::TemporaryNames names(programFolder);
    PageReading reading(*blocks, programFolder, names, nullptr);
    auto opened = reading.open(path, problem);
    if (!opened)
        return std::nullopt;
    return RewrittenPage::of(*opened, *blocks, problem);
}

} // namespace sorvane
