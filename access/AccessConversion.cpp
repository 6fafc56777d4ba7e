#include "AccessConversion.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace accessdb {

namespace {

/// Gives `from` the first free name of `data.mdb.access`, `data.mdb.access.2`, ...; a link made
/// under the new name refuses a name that exists, where a rename would overwrite it.
std::variant<std::string, AccessError> keepAside(const files::ProgramFolder& folder, const std::string& from) {
    for (int number = 1;; ++number) {
        std::string name(kKeptAccessFileName);
        if (number > 1) {
            name += '.';
            name += std::to_string(number);
        }
        std::string kept = folder.file(name);
        if (link(from.c_str(), kept.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            return AccessError{AccessProblem::CannotKeepFile, kept, std::strerror(errno), {}};
        }
        if (unlink(from.c_str()) != 0) {
            AccessError error{AccessProblem::CannotKeepFile, from, std::strerror(errno), {}};
            unlink(kept.c_str());
            return error;
        }
        return kept;
    }
}

} // namespace

std::variant<AccessConversion, AccessError> convertAccessStore(const AccessStoreRows& rows,
                                                               const files::ProgramFolder& folder,
                                                               const std::vector<PrefixMapping>& mappings) {
    auto held = holdForImport(folder);
    if (auto* error = std::get_if<AccessError>(&held))
        return *error;
    const std::string storePath = folder.file(files::kStoreFileName);
    auto kept = keepAside(folder, storePath);
    if (auto* error = std::get_if<AccessError>(&kept))
        return *error;
    const std::string& keptAs = std::get<std::string>(kept);
    auto imported = importAccessRows(rows, folder, std::get<files::ProgramFolderLock>(held), {mappings, false});
    if (auto* error = std::get_if<AccessError>(&imported)) {
        // The import removed any store it made; the Access file goes back under its name.
        if (link(keptAs.c_str(), storePath.c_str()) == 0)
            unlink(keptAs.c_str());
        return *error;
    }
    return AccessConversion{keptAs, std::get<AccessImportSummary>(imported)};
}

} // namespace accessdb
