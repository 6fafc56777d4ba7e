/*
 * Passes page paths from one walking thread to the threads that read them, while the list is still
 * growing. Adding stores the paths, finds each one's earlier visit and only then raises `known_`,
 * the count that readers go by. Each waiting thread sleeps on a condition variable of its own
 * until that count reaches what it asked for or the walk is finished.
 */
#include "RunPages.h"

#include <algorithm>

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
    std::unique_lock lock(mutex_);
    // `earlier_` grows under the same lock that raises `known_`, so every page below `known_` has
    // its entry here.
    earlier_.insert(earlier_.end(), earlier.begin(), earlier.end());
    known_ = paths_.size();
    wakeWaiters(std::move(lock));
}

void RunPages::finish() {
    std::unique_lock lock(mutex_);
    finished_ = true;
    wakeWaiters(std::move(lock));
}

void RunPages::wakeWaiters(std::unique_lock<std::mutex> lock) {
    std::vector<Waiter*> toWake;
    for (Waiter& waiter : waiters_) {
        if (waiter.waiting && (finished_ || waiter.known <= known_))
            toWake.push_back(&waiter);
    }
    // Woken once the lock is free, so that a woken thread does not at once wait for it.
    lock.unlock();
    // The pointers hold without the lock: a deque does not move its elements when it grows at the
    // end, and no waiter is erased. A slot taken over meanwhile by another thread just checks its
    // condition again.
    for (Waiter* waiter : toWake)
        waiter->woken.notify_one();
}

void RunPages::waitUntilKnown(std::unique_lock<std::mutex>& lock, std::size_t known) {
    if (finished_ || known <= known_)
        return;
    auto free = std::find_if(waiters_.begin(), waiters_.end(), [](const Waiter& waiter) { return !waiter.waiting; });
    Waiter& waiter = free != waiters_.end() ? *free : waiters_.emplace_back();
    waiter.known = known;
    waiter.waiting = true;
    waiter.woken.wait(lock, [&] { return finished_ || known <= known_; });
    waiter.waiting = false;
}

std::optional<RunPages::Page> RunPages::waitFor(std::size_t page, std::size_t through) {
    std::unique_lock lock(mutex_);
    // Page n is known not to be the last once n + 2 pages are known: for page 3 through 5, that is
    // 7 pages.
    waitUntilKnown(lock, std::max(page, through) + 2);
    return pageIfKnown(page);
}

std::optional<RunPages::Page> RunPages::known(std::size_t page) {
    std::lock_guard lock(mutex_);
    return pageIfKnown(page);
}

std::vector<std::string_view> RunPages::waitForAdded(std::size_t taken) {
    std::unique_lock lock(mutex_);
    waitUntilKnown(lock, taken + 1);
    std::vector<std::string_view> paths;
    // The sizes are unsigned, so subtracting a larger `taken` would wrap round.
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
