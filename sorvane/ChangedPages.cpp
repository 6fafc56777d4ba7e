/*
 * Makes the list of changed pages as text for a tool such as rsync, and writes it to a file.
 * `pageList` gathers the text and, beside it, the pages it could not list with the reason, which
 * `nameLeftOut` prints. `checkWritable` can find an unusable target beforehand without touching
 * anything; `writeWholeFile` then replaces the target in one step through a temporary file, so a
 * reader sees the old list or the new one, not a part.
 */
#include "ChangedPages.h"

#include "TerminalText.h"

#include "files/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace sorvane {

namespace {

/// `path` absolute (from the working folder) and without ".", ".." or doubled "/".
std::string normalFolder(const std::string& path) {
    std::filesystem::path whole(path);
    // If the working folder cannot be read, `current_path` gives an empty path and the result
    // stays relative.
    if (whole.is_relative()) {
        std::error_code error;
        whole = std::filesystem::current_path(error) / whole;
    }
    std::string normal = whole.lexically_normal().string();
    // Normalizing keeps a "/" at the end, so "/srv/www/" is cut to "/srv/www"; the root "/" is
    // left whole.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

/// `path` below `folder` (both normal), without the folder; nothing for a path outside it.
std::optional<std::string> below(const std::string& path, const std::string& folder) {
    // The "/" at the end keeps "/srv/www2/a.html" from counting as below "/srv/www", while
    // "/srv/www/a.html" gives "a.html". The folder itself is not below itself.
    const std::string prefix = folder == "/" ? folder : folder + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return path.substr(prefix.size());
}

// Follows links to where the folder really lies; an empty string means it could not be resolved,
// and `pageList` then skips its second comparison. `realpath` allocates the result, which is freed
// here.
std::string realFolder(const std::string& folder) {
    char* real = realpath(folder.c_str(), nullptr);
    if (!real)
        return {};
    std::string found = real;
    std::free(real);
    return found;
}

} // namespace

PageList pageList(const std::vector<history::HistoryPage>& pages, const PageListForm& form) {
    PageList list;
    std::optional<std::string> folder, real;
    if (form.relativeTo) {
        folder = normalFolder(*form.relativeTo);
        real = realFolder(*folder);
    }
    std::set<std::string> listed;
    for (const history::HistoryPage& page : pages) {
        if (!listed.insert(page.path).second)
            continue; // a page that a batch changed twice is sent once
        std::string shown = page.path;
        if (folder) {
            auto inside = below(std::filesystem::path(page.path).lexically_normal().string(), *folder);
            // A folder row through a link names the page by another way than the folder given:
            // the run also recorded where the page really lies.
            if (!inside && !page.folder.empty() && !real->empty()) {
                // For a path without "/", `npos + 1` is 0 and the whole path is the name.
                const std::string name = page.path.substr(page.path.rfind('/') + 1);
                inside = below(normalFolder(page.folder + "/" + name), normalFolder(*real));
            }
            if (!inside) {
                list.leftOut.emplace_back(page.path, "outside " + *form.relativeTo);
                continue;
            }
            shown = std::move(*inside);
        }
        // rsync ends a line at CR as well as at LF.
        if (!form.nul && shown.find_first_of("\r\n") != std::string::npos) {
            list.leftOut.emplace_back(page.path, "its name holds a line break (use -0)");
            continue;
        }
        list.text += shown;
        // The last entry gets its end mark as well, so no pages give an empty text.
        list.text += form.nul ? '\0' : '\n';
    }
    return list;
}

void nameLeftOut(const PageList& list, std::ostream& err) {
    for (const auto& [path, why] : list.leftOut)
        err << "left out of the list, " << escapedForTerminal(why) << ": " << escapedForTerminal(path) << "\n";
}

// Looks at the folder's permissions and not at those of an existing file, because `writeWholeFile`
// makes a new file there and renames it. A path ending in "/" counts as a folder.
std::optional<files::FileError> checkWritable(const std::string& path) {
    const std::filesystem::path whole(path);
    const std::string folder = whole.has_parent_path() ? whole.parent_path().string() : ".";
    if (!whole.has_filename())
        return files::FileError{path, EISDIR};
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return files::FileError{path, EISDIR};
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return files::FileError{path, errno};
    return std::nullopt;
}

std::optional<files::FileError> writeWholeFile(const std::string& path, const std::string& text) {
    const std::filesystem::path whole(path);
    const std::string folder = whole.has_parent_path() ? whole.parent_path().string() : ".";
    // The temporary file lies in the target's own folder, since a rename works only within one
    // file system. `mkostemp` writes the chosen name over the X's, so the string then names the
    // real file.
    std::string temporary = (whole.has_parent_path() ? folder + "/" : std::string()) + ".~changed-XXXXXX";
    files::FileHandle file(mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.isOpen())
        return files::FileError{path, errno};
    struct stat existing {};
    mode_t mode = 0;
    if (stat(path.c_str(), &existing) == 0) {
        // `mkostemp` makes a file only its owner can use, so the permissions of the file being
        // replaced are carried over.
        mode = existing.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once; it belongs to the
        // whole process. With a mask of 022 a new file gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // From here each step runs only if those before it succeeded, so the first error is the one
    // reported. The data is synced and closed before the rename, or a crash could leave the new
    // name on unfinished contents.
    int error = files::writeAll(file.fd(), text);
    if (error == 0 && fchmod(file.fd(), mode) != 0)
        error = errno;
    if (error == 0 && fsync(file.fd()) != 0)
        error = errno;
    if (error == 0)
        error = file.close();
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        // The rename has not happened at this point, so a file already at `path` keeps its
        // contents.
        unlink(temporary.c_str());
        return files::FileError{path, error};
    }
    // Syncing the folder makes the rename itself last through a crash. An error here is reported
    // although the new file is already in place.
    files::FileHandle folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen() || fsync(folderFd.fd()) != 0)
        return files::FileError{path, errno};
    return std::nullopt;
}

} // namespace sorvane
