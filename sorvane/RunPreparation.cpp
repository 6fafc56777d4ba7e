/*
 * Turns the list's folder rows into the pages of a run, in the order the walk finds them. Rows
 * become roots, the roots are walked, and what is found goes straight into the shared page list,
 * while unusable rows and folders are gathered as problems without ending the walk.
 */
#include "RunPreparation.h"

#include "WorkTableFilling.h"

namespace sorvane {

namespace {

/// The folders to collect from. A row without its final "/" names the same folder as with it;
/// a row that is not a full path would depend on where the program happened to start.
std::vector<collect::CollectRoot> collectRoots(const std::vector<FolderRow>& rows, std::vector<FileProblem>& problems) {
    std::vector<collect::CollectRoot> roots;
    for (const FolderRow& row : rows) {
        std::string path = row.path;
        // An empty path skips both tests, which would otherwise read a character it does not have,
        // and becomes a root as it stands.
        if (!path.empty() && path.front() != '/') {
            problems.push_back({FileProblem::Kind::FolderNotAbsolute, path, 0});
            continue;
        }
        if (!path.empty() && path.back() != '/')
            path += '/';
        roots.push_back({std::move(path), row.includeWord != kThisFolderOnly});
    }
    return roots;
}

/// Adds the folders that could not be listed to `problems`.
void addUnreadable(const collect::Collection& collection, std::vector<FileProblem>& problems) {
    for (const auto& folder : collection.unreadable)
        problems.push_back({FileProblem::Kind::FolderUnreadable, folder.path, folder.error});
}

collect::FilePattern pagePattern(const ListSettings& settings) {
    // The extension is expected without its dot: "html" gives "*.html".
    return collect::FilePattern("*." + settings.extension);
}

} // namespace

void walkPages(const ListSettings& settings, const files::TemporaryNames* leftoversOf,
               std::vector<FileProblem>& problems, RunPages& pages) {
    // Rows are checked before the walk, so their problems come ahead of those of unreadable
    // folders.
    auto roots = collectRoots(settings.folderRows, problems);
    auto take = [&pages](const std::vector<std::string>& found) { pages.add(found); };
    addUnreadable(collect::walkInto(roots, pagePattern(settings), leftoversOf, take), problems);
}

void collectPages(store::Store& store, const ListSettings& settings, const files::TemporaryNames* leftoversOf,
                  std::vector<FileProblem>& problems, RunPages& pages) {
    WorkTableFilling filling(store, pages);
    walkPages(settings, leftoversOf, problems, pages);
    // Finishing comes before the commit: until then, whoever takes pages from the list cannot tell
    // its end from a pause in the walk.
    pages.finish();
    filling.commit();
}

std::vector<std::string> readingRoots(const ListSettings& settings) {
    // Rows refused here are dropped silently, since `walkPages` reports the same ones.
    std::vector<FileProblem> ignored;
    std::vector<std::string> paths;
    for (collect::CollectRoot& root : collectRoots(settings.folderRows, ignored))
        paths.push_back(std::move(root.path));
    return paths;
}

bool refusedForNoPages(const collect::PathList& pages, const std::vector<FileProblem>& problems, RunSink& sink) {
    // With at least one page the problems are not told here; they stay with the caller.
    if (!pages.empty())
        return false;
    sink.message(std::string(kNoFilesMessage), std::string(kMessageTitle));
    if (!problems.empty())
        sink.problems(problems);
    return true;
}

} // namespace sorvane
