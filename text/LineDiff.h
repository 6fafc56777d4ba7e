#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace text {

/// One stretch of a line diff.
struct DiffRun {
    enum class Kind {
        Same,    ///< lines that stay, taken from both sides
        Removed, ///< lines only the old side has
        Added,   ///< lines only the new side has
    };
    Kind kind;
    std::size_t count;
    bool operator==(const DiffRun&) const = default;
};

/// How the lines `after` differ from the lines `before`, as stretches in order; together they
/// always turn `before` into `after`. Lines found once on each side anchor the alignment, so a
/// page whose blocks changed shows just those; what lies between anchors and matches nowhere
/// shows as removed and then added, which may be more than the least change. Time and memory
/// grow with the number of lines, not with the product of the two sides.
std::vector<DiffRun> diffLines(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after);

} // namespace text
