#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace accessdb {

/// A start of Windows paths (a drive "C:\", a share "\\server\share", a folder "C:\site") and the
/// folder of this machine that stands for it.
struct PrefixMapping {
    std::string windowsPrefix;
    std::string folder;
};

/// A Windows path turned into a path of this machine.
struct MappedPath {
    std::string path;
    bool mapped = false; ///< whether a prefix mapping matched
};

/// Turns `windowsPath` into a path of this machine: the longest prefix of `mappings` that it
/// begins with is replaced by that mapping's folder, and every remaining "\" becomes "/". A
/// prefix matches without regard to ASCII case or to the direction of the separators, and only
/// up to a separator: "C:\site" matches "C:\site\a.txt" but not "C:\sitemap\". A path that no
/// prefix matches only has its separators turned.
MappedPath mapWindowsPath(std::string_view windowsPath, const std::vector<PrefixMapping>& mappings);

/// The drive ("C:") or share ("\\server\share") that `windowsPath` begins with, as Windows
/// writes it; nothing for a path that begins with neither.
std::optional<std::string> windowsRootOf(std::string_view windowsPath);

} // namespace accessdb
