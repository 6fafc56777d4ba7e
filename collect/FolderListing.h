#pragma once

#include "files/TemporaryNames.h"

#include <string>
#include <vector>

namespace collect {

/// The files and sub-folders directly inside one folder, each sorted by name in byte order.
struct FolderListing {
    std::vector<std::string> files;      ///< regular files, also through a symbolic link
    std::vector<std::string> fileLinks;  ///< those of `files` that are symbolic links
    std::vector<std::string> subFolders; ///< real folders only: a link to a folder is not entered
    int error = 0;                       ///< the error number when the folder could not be read
};

/// Lists `folderPath` (hidden entries included). Names are bare names without a path.
/// Named pipes, devices and sockets are left out, so no run ever opens one, and so are the
/// temporary files of replacements. The leftovers of `leftoversOf` are removed: a replacement
/// that was killed left them, which only the holder of its program folder may tell for sure.
/// The new files it is still writing are not, so a folder may be listed while its pages are rewritten.
FolderListing listFolder(const std::string& folderPath, const files::TemporaryNames* leftoversOf = nullptr);

} // namespace collect
