/*
 * Names the files under which a store is being built and clears away those left by earlier
 * attempts. Both sides share one mark, so a changed name pattern must still be recognised by the
 * removal.
 */
#include "StoreInitTemporaries.h"

#include <dirent.h>
#include <unistd.h>

#include <vector>

namespace store {

namespace {

constexpr std::string_view kTemporaryMark = ".new-";

bool isTemporaryOf(std::string_view name, std::string_view fileName) {
    // The strict length test demands something after the mark. Because the ending is free, a
    // journal beside the temporary store matches too.
    return name.size() > fileName.size() + kTemporaryMark.size() && name.starts_with(fileName) &&
           name.substr(fileName.size()).starts_with(kTemporaryMark);
}

} // namespace

std::string temporaryPathFor(const files::ProgramFolder& folder, std::string_view fileName) {
    return folder.file(std::string(fileName) + std::string(kTemporaryMark) + std::to_string(getpid()));
}

void removeStoreInitTemporaries(const files::ProgramFolder& folder) {
    DIR* listing = opendir(folder.path().c_str());
    if (listing == nullptr)
        return;
    // Names are gathered before any removal, so the folder does not change while it is being
    // listed.
    std::vector<std::string> leftovers;
    while (const dirent* entry = readdir(listing)) {
        std::string_view name = entry->d_name;
        if (isTemporaryOf(name, files::kStoreFileName) || isTemporaryOf(name, files::kSettingsFileName))
            leftovers.emplace_back(name);
    }
    // A leftover that cannot be removed only takes space; the creation itself reports a folder
    // that it cannot write.
    for (const std::string& name : leftovers)
        unlinkat(dirfd(listing), name.c_str(), 0);
    closedir(listing);
}

} // namespace store
