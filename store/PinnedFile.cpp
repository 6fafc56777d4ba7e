/*
 * Opens files relative to a descriptor of their folder and can later check that the name still
 * leads to the same file. `openPinned` splits the path, gets the folder from the `FolderOpener`
 * and records the file's status, which `checkStillPinned` compares.
 */
#include "PinnedFile.h"

#include <cerrno>
#include <fcntl.h>

namespace store {

std::variant<std::shared_ptr<const FileHandle>, int> FolderOpener::open(const std::string& folderPath) {
    if (last_ && folderPath == lastPath_)
        return last_;
    FileHandle folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen())
        return errno;
    lastPath_ = folderPath;
    // Shared ownership keeps the descriptor open for files already pinned when the opener moves on
    // to another folder.
    last_ = std::make_shared<const FileHandle>(std::move(folder));
    return last_;
}

std::variant<OpenedPinnedFile, FileError> openPinned(const std::string& path, FolderOpener& folders) {
    auto slash = path.rfind('/');
    // "a.txt" gives the folder ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
    std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto folder = folders.open(folderPath);
    if (auto* error = std::get_if<int>(&folder))
        return FileError{path, *error};
    OpenedPinnedFile opened;
    opened.pinned.folder = std::get<std::shared_ptr<const FileHandle>>(folder);
    auto file = openRegularFileAt(opened.pinned.folder->fd(), name, O_NOFOLLOW, path, opened.pinned.status);
    if (auto* error = std::get_if<FileError>(&file))
        return *error;
    opened.file = std::move(std::get<FileHandle>(file));
    opened.pinned.name = std::move(name);
    opened.pinned.path = path;
    return opened;
}

int checkStillPinned(const PinnedFile& pinned) {
    struct stat now {};
    if (fstatat(pinned.folder->fd(), pinned.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // Inode numbers are unique only within a device, so both must match.
    if (now.st_dev != pinned.status.st_dev || now.st_ino != pinned.status.st_ino)
        return kFileSwapped;
    return 0;
}

} // namespace store
