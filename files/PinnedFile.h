#pragma once

#include "FileError.h"
#include "FileHandle.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace files {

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
///
/// Without roots a folder's path is resolved as the system resolves it, only its last component
/// not through a link. With roots, a folder below a root is reached from that root's descriptor,
/// opened once when the opener is made, without following a symbolic link in any component
/// below it, so that a folder swapped for a link during a run leads nowhere outside the root.
class FolderOpener {
public:
    FolderOpener() = default;

    /// `roots` are folder paths (with or without a final "/"), each opened now as it is named.
    explicit FolderOpener(const std::vector<std::string>& roots);

    /// An opener that reaches every folder from the file system's root without following a
    /// symbolic link anywhere: for folders named by their real paths.
    static FolderOpener withoutAnyLink() { return FolderOpener({"/"}); }

    /// The folder's descriptor, or the error number: ELOOP where a component below its root is
    /// a symbolic link, EXDEV where the folder lies under none of the roots.
    std::variant<std::shared_ptr<const FileHandle>, int> open(const std::string& folderPath);

private:
    struct Root {
        std::string path; ///< without a final "/" ("" for the file system's root)
        std::shared_ptr<const FileHandle> handle;
        int error = 0; ///< where the root itself could not be opened
    };

    std::variant<std::shared_ptr<const FileHandle>, int> openBelowRoots(const std::string& folderPath) const;

    std::vector<Root> roots_;
    std::string lastPath_;
    std::shared_ptr<const FileHandle> last_;
};

/// Opens `relative` (a path of folders, none of them "..") below the folder open as `base` without
/// following a symbolic link in any component; gives its descriptor (O_PATH) or the error number.
std::variant<FileHandle, int> openFolderBeneath(int base, const std::string& relative);

/// Opens the file at `path` for reading as a pinned file. A symbolic link is refused with ELOOP,
/// anything but a regular file with EISDIR or EINVAL, and nothing blocks on a named pipe.
std::variant<OpenedPinnedFile, FileError> openPinned(const std::string& path, FolderOpener& folders);

/// As above, the file `name` of the folder at `folderPath`, reported as `path`.
std::variant<OpenedPinnedFile, FileError> openPinnedIn(const std::string& folderPath, const std::string& name,
                                                       const std::string& path, FolderOpener& folders);

/// The path of the folder open as `folder` as the system knows it now: absolute, without a link
/// in it. Empty where the system does not say.
std::string realPathOf(const FileHandle& folder);

/// Whether the name of `pinned` in its folder still refers to the file that was opened; gives 0,
/// or the error number of the look-up, or `kFileSwapped`.
int checkStillPinned(const PinnedFile& pinned);

} // namespace files
