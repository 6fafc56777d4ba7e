#pragma once

#include "FileError.h"
#include "FileHandle.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <variant>

namespace store {

/// A regular file as it was opened: through a descriptor of its folder, with neither the file
/// nor its folder reached through a final symbolic link. A replacement of it goes into that very
/// folder under that very name, and only while the name still refers to this file, so swapping
/// the file for a link while it is read cannot steer the new content anywhere else.
struct PinnedFile {
    std::shared_ptr<const FileHandle> folder;
    std::string name;
    std::string path;      ///< as the caller named it, for reports
    struct stat status {}; ///< what the file was when opened: its device, inode, mode and owner
};

/// A pinned file with its descriptor, open for reading.
struct OpenedPinnedFile {
    PinnedFile pinned;
    FileHandle file;
};

/// Opens the folders of pinned files, keeping the last one: a run takes the files of one folder
/// after another.
class FolderOpener {
public:
    /// The folder's descriptor, or the error number.
    std::variant<std::shared_ptr<const FileHandle>, int> open(const std::string& folderPath);

private:
    std::string lastPath_;
    std::shared_ptr<const FileHandle> last_;
};

/// Opens the file at `path` for reading as a pinned file. A symbolic link is refused with ELOOP,
/// anything but a regular file with EISDIR or EINVAL, and nothing blocks on a named pipe.
std::variant<OpenedPinnedFile, FileError> openPinned(const std::string& path, FolderOpener& folders);

/// Whether the name of `pinned` in its folder still refers to the file that was opened; gives 0,
/// or the error number of the look-up, or `kFileSwapped`.
int checkStillPinned(const PinnedFile& pinned);

} // namespace store
