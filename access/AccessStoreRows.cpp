/*
 * Collects the distinct Windows roots of the content paths, then of the folder paths, skipping
 * paths without one.
 */
#include "AccessStoreRows.h"

#include "WindowsPathMapping.h"

#include <algorithm>

namespace accessdb {

std::vector<std::string> AccessStoreRows::windowsRoots() const {
    std::vector<std::string> roots;
    auto note = [&](const std::string& path) {
        auto root = windowsRootOf(path);
        if (!root)
            return;
        // Each root must match the other as a prefix, by the mapping's own rules; a match one way
        // only does not count.
        auto sameRoot = [&](const std::string& known) {
            return mapWindowsPath(*root, {{known, "/"}}).mapped && mapWindowsPath(known, {{*root, "/"}}).mapped;
        };
        if (std::none_of(roots.begin(), roots.end(), sameRoot))
            roots.push_back(*root);
    };
    for (const auto& list : lists) {
        if (list.contentPath)
            note(*list.contentPath);
    }
    for (const auto& folder : folders)
        note(folder.path);
    return roots;
}

} // namespace accessdb
