#include "RestorablePages.h"

#include "files/PinnedFile.h"

#include <set>
#include <variant>

namespace history {

std::vector<std::string> restorablePages(const HistoryRun& run) {
    std::vector<std::string> pages;
    std::set<std::string> seen;
    files::FolderOpener folders = files::FolderOpener::withoutAnyLink();
    // A page replaced twice in a run (two lists of a batch) holds what its last record gave it.
    for (auto page = run.pages.rbegin(); page != run.pages.rend(); ++page) {
        if (!seen.insert(page->path).second)
            continue;
        auto opened = openRecordedPage(*page, folders);
        if (!std::holds_alternative<files::OpenedPinnedFile>(opened))
            continue;
        auto current = files::fingerprintOfFile(std::get<files::OpenedPinnedFile>(opened).file.fd());
        if (std::holds_alternative<files::ContentFingerprint>(current) &&
            std::get<files::ContentFingerprint>(current) == page->newContent)
            pages.push_back(page->path);
    }
    return pages;
}

} // namespace history
