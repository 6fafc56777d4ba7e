#pragma once

#include <string>
#include <vector>

namespace sorvane {

/// A run's pages as a list to hand on (to an upload, say): one path a line, each ending in "\n".
/// A path that holds a line break cannot stand on one line; it is left out and named apart.
struct PageListText {
    std::string text;
    std::vector<std::string> leftOut;
};

PageListText pageListText(const std::vector<std::string>& paths);

} // namespace sorvane
