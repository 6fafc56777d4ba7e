#include "RestorablePages.h"

#include "PinnedFile.h"

#include <set>
#include <variant>

namespace store {

std::vector<std::string> restorablePages(const HistoryRun& run) {
    std::vector<std::string> pages;
    std::set<std::string> seen;
    FolderOpener folders = FolderOpener::withoutAnyLink();
    // A page replaced twice in a run (two lists of a batch) holds what its last record gave it.
    for (auto page = run.pages.rbegin(); page != run.pages.rend(); ++page) {
        if (!seen.insert(page->path).second)
            continue;
        auto opened = openRecordedPage(*page, folders);
        if (!std::holds_alternative<OpenedPinnedFile>(opened))
            continue;
        auto current = fingerprintOfFile(std::get<OpenedPinnedFile>(opened).file.fd());
        if (std::holds_alternative<ContentFingerprint>(current) &&
            std::get<ContentFingerprint>(current) == page->newContent)
            pages.push_back(page->path);
    }
    return pages;
}

} // namespace store
