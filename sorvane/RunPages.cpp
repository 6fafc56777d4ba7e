#include "RunPages.h"

namespace sorvane {

void RunPages::add(const std::vector<std::string>& paths) {
    const std::size_t first = paths_.size();
    {
        std::lock_guard lock(mutex_);
        for (const std::string& path : paths)
            paths_.push_back(path);
    }
    // Found outside the lock: only this thread changes the list, and a folder may need a look on disk.
    std::vector<std::size_t> earlier;
    earlier.reserve(paths.size());
    for (std::size_t page = first; page < paths_.size(); ++page)
        earlier.push_back(visits_.visit(paths_, page));
    {
        std::lock_guard lock(mutex_);
        earlier_.insert(earlier_.end(), earlier.begin(), earlier.end());
        known_ = paths_.size();
    }
    added_.notify_all();
}

void RunPages::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    added_.notify_all();
}

std::optional<RunPages::Page> RunPages::waitFor(std::size_t page) {
    std::unique_lock lock(mutex_);
    added_.wait(lock, [&] { return finished_ || page + 1 < known_; });
    return pageIfKnown(page);
}

std::optional<RunPages::Page> RunPages::known(std::size_t page) {
    std::lock_guard lock(mutex_);
    return pageIfKnown(page);
}

std::vector<std::string_view> RunPages::waitForAdded(std::size_t taken) {
    std::unique_lock lock(mutex_);
    added_.wait(lock, [&] { return finished_ || taken < known_; });
    std::vector<std::string_view> paths;
    paths.reserve(known_ > taken ? known_ - taken : 0);
    for (std::size_t page = taken; page < known_; ++page)
        paths.push_back(paths_[page]);
    return paths;
}

std::optional<RunPages::Page> RunPages::pageIfKnown(std::size_t page) const {
    if (page + 1 >= known_)
        return std::nullopt;
    return Page{std::string(paths_[page]), earlier_[page] != kFirstVisit};
}

} // namespace sorvane
