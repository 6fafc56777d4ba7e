/*
 * Reads a folder entry by entry and sorts the names into files, links to files and sub-folders.
 * Dot entries and temporary names drop out first, then the type decides. Checks and removals go
 * through the folder's own descriptor, so bare names are enough. The lists are sorted at the end,
 * as the system gives entries in no fixed order.
 */
#include "FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace collect {

FolderListing listFolder(const std::string& folderPath, const files::TemporaryNames* leftoversOf) {
    FolderListing listing;
    DIR* folder = opendir(folderPath.empty() ? "" : folderPath.c_str());
    if (folder == nullptr) {
        listing.error = errno;
        return listing;
    }
    int folderFd = dirfd(folder);
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        dirent* entry = readdir(folder);
        if (entry == nullptr) {
            listing.error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (files::TemporaryNames::isTemporary(name)) {
            if (leftoversOf != nullptr && leftoversOf->isLeftover(name))
                unlinkat(folderFd, name, 0);
            continue;
        }
        unsigned char type = entry->d_type;
        // Some file systems give no type with the entry, so it is looked up, without following a
        // link.
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(status.st_mode)   ? DT_DIR
                   : S_ISREG(status.st_mode) ? DT_REG
                   : S_ISLNK(status.st_mode) ? DT_LNK
                                             : DT_FIFO;
        }
        if (type == DT_LNK) {
            struct stat status {};
            // Here the link is followed: one that leads nowhere or to a folder is left out.
            if (fstatat(folderFd, name, &status, 0) == 0 && S_ISREG(status.st_mode)) {
                listing.files.emplace_back(name);
                listing.fileLinks.emplace_back(name);
            }
        } else if (type == DT_DIR) {
            listing.subFolders.emplace_back(name);
        } else if (type == DT_REG) {
            listing.files.emplace_back(name);
        }
    }
    closedir(folder);
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.fileLinks.begin(), listing.fileLinks.end());
    std::sort(listing.subFolders.begin(), listing.subFolders.end());
    return listing;
}

} // namespace collect
