#include "WindowsPathMapping.h"

#include <algorithm>

namespace accessdb {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

char folded(char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return isSeparator(c) ? '/' : c;
}

std::string withSlashes(std::string_view path) {
    std::string turned(path);
    std::replace(turned.begin(), turned.end(), '\\', '/');
    return turned;
}

/// The length of `path` that `prefix` covers, ending at a separator or at the end of `path`;
/// nothing when `path` does not begin with it.
std::optional<std::size_t> coveredLength(std::string_view path, std::string_view prefix) {
    // A prefix given with its closing separator covers the same paths as one without it.
    while (prefix.size() > 1 && isSeparator(prefix.back()))
        prefix.remove_suffix(1);
    if (prefix.empty() || prefix.size() > path.size())
        return std::nullopt;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (folded(path[i]) != folded(prefix[i]))
            return std::nullopt;
    }
    if (prefix.size() < path.size() && !isSeparator(path[prefix.size()]) && !isSeparator(prefix.back()))
        return std::nullopt;
    return prefix.size();
}

} // namespace

MappedPath mapWindowsPath(std::string_view windowsPath, const std::vector<PrefixMapping>& mappings) {
    const PrefixMapping* best = nullptr;
    std::size_t bestLength = 0;
    for (const PrefixMapping& mapping : mappings) {
        auto length = coveredLength(windowsPath, mapping.windowsPrefix);
        if (length && (best == nullptr || *length > bestLength)) {
            best = &mapping;
            bestLength = *length;
        }
    }
    if (best == nullptr)
        return {withSlashes(windowsPath), false};
    std::string folder = best->folder;
    std::string rest = withSlashes(windowsPath.substr(bestLength));
    // One separator between the folder and the rest, whichever of the two brings it.
    while (!folder.empty() && folder.back() == '/' && !rest.empty() && rest.front() == '/')
        folder.pop_back();
    if (!folder.empty() && folder.back() != '/' && !rest.empty() && rest.front() != '/')
        folder += '/';
    return {folder + rest, true};
}

std::optional<std::string> windowsRootOf(std::string_view windowsPath) {
    if (windowsPath.size() >= 2 && windowsPath[1] == ':' &&
        ((windowsPath[0] >= 'A' && windowsPath[0] <= 'Z') || (windowsPath[0] >= 'a' && windowsPath[0] <= 'z')))
        return std::string(1, static_cast<char>(windowsPath[0] & ~0x20)) + ":";
    if (windowsPath.size() < 3 || !isSeparator(windowsPath[0]) || !isSeparator(windowsPath[1]) ||
        isSeparator(windowsPath[2]))
        return std::nullopt;
    std::size_t server = windowsPath.find_first_of("\\/", 2);
    if (server == std::string_view::npos || server + 1 >= windowsPath.size() || isSeparator(windowsPath[server + 1]))
        return std::nullopt;
    std::size_t share = windowsPath.find_first_of("\\/", server + 1);
    std::string root = withSlashes(windowsPath.substr(0, share));
    std::replace(root.begin(), root.end(), '/', '\\');
    return root;
}

} // namespace accessdb
