#include "FolderEntries.h"

#include <unistd.h>

#include <string_view>

namespace files {

bool eachEntryOf(int folderFd, const std::function<void(const dirent&)>& take) {
    const int listingFd = ::dup(folderFd);
    DIR* listing = listingFd < 0 ? nullptr : fdopendir(listingFd);
    if (!listing) {
        if (listingFd >= 0)
            ::close(listingFd);
        return false;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            take(*entry);
    }
    closedir(listing);
    return true;
}

} // namespace files
