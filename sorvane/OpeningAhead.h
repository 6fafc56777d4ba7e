#pragma once

#include "PageReading.h"

#include "files/ReadingFromDisk.h"
#include "files/ReadingTurns.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sorvane {

/// A reading thread takes its pages one after another, so pages that are not in the system's
/// cache keep it waiting for one read from the disk at a time. Where a thread's last turn read
/// from the disk, it opens the pages of its next turn together first (PageReading::openAhead) and
/// the disk fetches them at once; where its pages come from the cache, a turn costs one look at
/// the thread's own counters and nothing is opened ahead.
class OpeningAhead {
public:
    /// At each page a thread comes to; at the first of a turn, `pageAt(page)` gives the path of
    /// each page of the turn that the thread is to read, nothing for one that it passes over or
    /// that is not known yet.
    template <typename PageAt> void atPage(std::size_t page, PageReading& reading, PageAt pageAt) {
        if (!files::ReadingTurns::startsTurn(page) || !diskReads_.sinceLastAsked())
            return;
        paths_.clear();
        for (std::size_t ahead = page; ahead < page + files::ReadingTurns::kPagesInTurn; ++ahead) {
            if (std::optional<std::string> path = pageAt(ahead))
                paths_.push_back(std::move(*path));
        }
        reading.openAhead(paths_);
    }

private:
    files::DiskReadsOfThread diskReads_;
    std::vector<std::string> paths_;
};

} // namespace sorvane
