#pragma once

#include "collect/PathList.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sorvane {

/// What `EarlierVisitFinder::visit` gives a page's first visit.
inline constexpr std::size_t kFirstVisit = SIZE_MAX;

/// Finds, page by page in the order of a run, the run's visit before each of the same page (the
/// same name in the same folder, however the folder was reached). Overlapping folder rows reach a
/// page more than once, and each later visit must find what the earlier one made of it.
///
/// A folder is known by its device and inode, so that two ways to it (a row through a link, "//"
/// in a row) still meet; a folder that cannot be looked at is known by its path. A run of a
/// million pages holds a few bytes a page here, not a tree of names.
class EarlierVisitFinder {
public:
    /// The place of the latest visit before `page` of the same page, or kFirstVisit. Pages are
    /// given in their order, each once, `pages` holding every page up to `page`; the paths it
    /// holds must stay where they are (as a PathList's do) while this finder is used.
    std::size_t visit(const collect::PathList& pages, std::size_t page);

private:
    /// The latest visit of one page: the top half of its hash (whose top bits are also its place
    /// in the table, so that a larger table needs no page read again) and the visit's place in the run.
    struct Slot {
        std::uint32_t check = 0;
        std::uint32_t page = kEmpty;
    };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    std::uint32_t folderOf(std::string_view folderPath);
    std::size_t placeOf(std::uint32_t check) const;
    void grow();

    std::unordered_map<std::string_view, std::uint32_t> folderOfPath_;
    std::map<std::pair<dev_t, ino_t>, std::uint32_t> folderOfInode_;
    std::uint32_t folderCount_ = 0;
    std::vector<Slot> slots_;
    unsigned placeBits_ = 0;
    std::size_t used_ = 0;
};

} // namespace sorvane
