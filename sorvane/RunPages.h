#pragma once

#include "EarlierVisits.h"

#include "collect/PathList.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

/// The pages of a run as its walk finds them, taken by reading threads while the walk goes on:
/// the walk adds a folder's pages at a time, each with its earlier visit, and a reading thread
/// waits only for the pages it is to read next. A thread ahead of the walk is woken once what it
/// waits for is there, not at every folder: waking every reading thread at every folder took a
/// third of the walk's own time.
class RunPages {
public:
    /// A page as a reading thread gets it.
    struct Page {
        std::string path;
        /// Whether the run visited this page before (a later visit is not read ahead).
        bool laterVisit = false;
    };

    /// Adds pages at the end (from the walking thread only); wakes the threads waiting for them.
    void add(const std::vector<std::string>& paths);

    /// No page comes after those added; wakes every waiting thread.
    void finish();

    /// Waits until `through` (`page` or a page after it) is known not to be the last page of the
    /// run (which the run itself puts in place through its copy scratch file), or the walk is
    /// finished, and gives `page`; nothing for the last page and those after it, once the walk is
    /// finished. A thread that takes several pages in a row waits once for them all, and the walk
    /// wakes it once rather than at every folder.
    std::optional<Page> waitFor(std::size_t page, std::size_t through);

    /// As `waitFor`, without waiting: nothing for a page not known yet.
    std::optional<Page> known(std::size_t page);

    /// Waits until pages beyond the first `taken` are added, or the walk is finished, and gives
    /// those pages' paths, the last page's among them; empty once finished with none left. The
    /// paths stay valid as long as this list.
    std::vector<std::string_view> waitForAdded(std::size_t taken);

    /// Once finished: every page, and for each its earlier visit or kFirstVisit.
    const collect::PathList& paths() const { return paths_; }
    const std::vector<std::size_t>& earlier() const { return earlier_; }

private:
    /// Where a thread waits until `known_` reaches `known` or the walk is finished. Kept as long
    /// as the list, so that one may be woken after the lock is let go of.
    struct Waiter {
        std::size_t known = 0;
        bool waiting = false;
        std::condition_variable woken;
    };

    /// The page, where it is known not to be the last; with the lock held.
    std::optional<Page> pageIfKnown(std::size_t page) const;
    /// Waits, holding `lock`, until at least `known` pages are known or the walk is finished.
    void waitUntilKnown(std::unique_lock<std::mutex>& lock, std::size_t known);
    /// Wakes the waiters that `known_` or the finish lets go; takes the lock and lets it go.
    void wakeWaiters(std::unique_lock<std::mutex> lock);

    std::mutex mutex_;
    std::deque<Waiter> waiters_;
    collect::PathList paths_;
    std::vector<std::size_t> earlier_;
    /// The pages a reading thread may take: those whose earlier visit is known.
    std::size_t known_ = 0;
    bool finished_ = false;
    EarlierVisitFinder visits_;
};

} // namespace sorvane
