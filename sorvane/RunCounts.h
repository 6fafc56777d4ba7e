#pragma once

#include <cstddef>

namespace sorvane {

/// What a run came to, page by page: each page it looked at counts once, in one of the three.
struct RunCounts {
    std::size_t updated = 0;   ///< given their new content
    std::size_t untouched = 0; ///< already up to date, or holding no block: left as they were
    std::size_t named = 0;     ///< not updated, and named with the reason

    RunCounts& operator+=(const RunCounts& other) {
        updated += other.updated;
        untouched += other.untouched;
        named += other.named;
        return *this;
    }
    bool operator==(const RunCounts&) const = default;
};

} // namespace sorvane
