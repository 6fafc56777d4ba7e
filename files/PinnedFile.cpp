/*
 * Opens a file in two steps, first its folder as a descriptor and then its name within that
 * folder, so that later work can go through the same folder even if its path has come to mean
 * another. FolderOpener supplies the folder, either directly or, when roots were given, by walking
 * down from the longest root that holds it without following links. The file's status is recorded
 * at opening, and checkStillPinned later compares it with what the name refers to.
 */
#include "PinnedFile.h"

#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace files {

namespace {

// The path "/" becomes empty, which the prefix test in openBelowRoots relies on: "/home" then
// starts with the root and has its slash right after it.
std::string withoutFinalSlashes(std::string path) {
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

/// The same walk as openat2's RESOLVE_NO_SYMLINKS, a component at a time, for kernels without it.
std::variant<FileHandle, int> walkBeneath(int base, const std::string& relative) {
    FileHandle current;
    int at = base;
    for (std::size_t start = 0; start < relative.size();) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        // Empty and "." components are passed over, so "a//b/./c" opens a, b and c in turn.
        const std::string component = relative.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        // Refused wherever it stands, even in "a/../b", so the walk can only go downwards.
        if (component == "..")
            return EXDEV;
        FileHandle next(::openat(at, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen())
            return errno == ENOTDIR ? ELOOP : errno; // O_PATH with O_NOFOLLOW gives the link itself
        // The next level is opened from the one above before that one is given up. The caller's
        // base is only borrowed through its number.
        current = std::move(next);
        at = current.fd();
    }
    // Nothing was opened because the path named the base itself. The base belongs to the caller,
    // so a new descriptor for the same folder is given.
    if (!current.isOpen()) {
        FileHandle same(::openat(base, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!same.isOpen())
            return errno;
        return same;
    }
    return current;
}

} // namespace

std::variant<FileHandle, int> openFolderBeneath(int base, const std::string& relative) {
    // Zeroed because openat2 refuses a mode that is not zero when no file is to be created.
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // The kernel answers an empty path with ENOENT, so the root itself is asked for as ".".
    const std::string path = relative.empty() ? "." : relative;
    long fd = syscall(SYS_openat2, base, path.c_str(), &how, sizeof how);
    if (fd >= 0)
        return FileHandle(static_cast<int>(fd));
    if (errno == ENOSYS || errno == EPERM) // no openat2 here, or a filter that forbids it
        return walkBeneath(base, relative);
    return errno;
}

FolderOpener::FolderOpener(const std::vector<std::string>& roots) {
    for (const std::string& path : roots) {
        Root root{withoutFinalSlashes(path), nullptr, 0};
        // A root may itself be reached through a link; the ban on links applies below it. A root
        // that cannot be opened is kept with its error, which is reported once a folder under it
        // is asked for.
        FileHandle handle(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (handle.isOpen())
            root.handle = std::make_shared<const FileHandle>(std::move(handle));
        else
            root.error = errno;
        roots_.push_back(std::move(root));
    }
}

std::variant<std::shared_ptr<const FileHandle>, int> FolderOpener::openBelowRoots(const std::string& folderPath) const {
    const std::string folder = withoutFinalSlashes(folderPath);
    const Root* best = nullptr;
    for (const Root& root : roots_) {
        // The character after the prefix must be a slash, or the root "/data/a" would also claim
        // "/data/ab".
        const bool under = folder == root.path || (folder.size() > root.path.size() && folder.starts_with(root.path) &&
                                                   folder[root.path.size()] == '/');
        // The longest root wins, even one that failed to open: its error is then given rather than
        // a shorter root tried.
        if (under && (!best || root.path.size() > best->path.size()))
            best = &root;
    }
    if (!best)
        return EXDEV;
    if (!best->handle)
        return best->error;
    // Skips the root and its slash: "/data/a/b" under "/data" leaves "a/b". When the folder is the
    // root, the start would lie one past the end, where substr throws, so it is capped and leaves
    // an empty path.
    auto opened = openFolderBeneath(best->handle->fd(), folder.substr(std::min(folder.size(), best->path.size() + 1)));
    if (auto* error = std::get_if<int>(&opened))
        return *error;
    return std::make_shared<const FileHandle>(std::move(std::get<FileHandle>(opened)));
}

std::variant<std::shared_ptr<const FileHandle>, int> FolderOpener::open(const std::string& folderPath) {
    // Files opened one after another from the same folder share one descriptor. Only the last
    // success is remembered, and pinned files hold their own share, so replacing it does not close
    // their folder.
    if (last_ && folderPath == lastPath_)
        return last_;
    std::shared_ptr<const FileHandle> opened;
    if (!roots_.empty()) {
        auto below = openBelowRoots(folderPath);
        if (auto* error = std::get_if<int>(&below))
            return *error;
        opened = std::get<std::shared_ptr<const FileHandle>>(below);
    } else {
        // O_NOFOLLOW refuses a link as the last component; links earlier in the path are still
        // followed.
        FileHandle folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.isOpen())
            return errno;
        opened = std::make_shared<const FileHandle>(std::move(folder));
    }
    lastPath_ = folderPath;
    last_ = std::move(opened);
    return last_;
}

std::variant<OpenedPinnedFile, FileError> openPinned(const std::string& path, FolderOpener& folders) {
    auto slash = path.rfind('/');
    // "a.txt" is looked for in ".", "/a.txt" in "/", and "x/y/a.txt" in "x/y".
    std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return openPinnedIn(folderPath, name, path, folders);
}

std::variant<OpenedPinnedFile, FileError> openPinnedIn(const std::string& folderPath, const std::string& name,
                                                       const std::string& path, FolderOpener& folders) {
    auto folder = folders.open(folderPath);
    if (auto* error = std::get_if<int>(&folder))
        return FileError{path, *error};
    OpenedPinnedFile opened;
    opened.pinned.folder = std::get<std::shared_ptr<const FileHandle>>(folder);
    auto file = openRegularFileAt(opened.pinned.folder->fd(), name, O_NOFOLLOW, path, opened.pinned.status);
    if (auto* error = std::get_if<FileError>(&file))
        return *error;
    opened.file = std::move(std::get<FileHandle>(file));
    opened.pinned.name = name;
    opened.pinned.path = path;
    return opened;
}

std::string realPathOf(const FileHandle& folder) {
    const std::string link = "/proc/self/fd/" + std::to_string(folder.fd());
    std::string target(256, '\0');
    for (;;) {
        ssize_t length = readlink(link.c_str(), target.data(), target.size());
        if (length < 0)
            return {};
        // readlink cuts a long target without saying so, hence a result that fills the buffer
        // counts as cut and is read again with twice the room, 256 bytes becoming 512.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    // A folder removed since it was opened, or one the process cannot name from its root (another
    // mount namespace), has no path to go back to.
    if (target.empty() || target.front() != '/' || target.ends_with(" (deleted)"))
        return {};
    return target;
}

int checkStillPinned(const PinnedFile& pinned) {
    struct stat now {};
    if (fstatat(pinned.folder->fd(), pinned.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // Inode numbers are unique only within a device, so both must match. A link now standing under
    // the name is compared as itself, not as its target.
    if (now.st_dev != pinned.status.st_dev || now.st_ino != pinned.status.st_ino)
        return kFileSwapped;
    return 0;
}

} // namespace files
