#pragma once

#include "AccessError.h"
#include "AccessStoreRows.h"
#include "WindowsPathMapping.h"
#include "files/ProgramFolder.h"
#include "files/ProgramFolderLock.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace accessdb {

/// Reads the store's tables from the Access file at `path`, which is only read. A column that is
/// never Null in a store takes a Null as empty text; the start code, the end code and the content
/// path keep Null and empty text apart. The reading runs in a child process (see
/// `readInChildProcess`), so that a file that makes the Access library fault is only Damaged.
std::variant<AccessStoreRows, AccessError> readAccessStore(const std::string& path);

/// Reads as `readAccessStore` does, in this process: a fault of the Access library that the
/// reading's checks do not foresee takes the process with it.
std::variant<AccessStoreRows, AccessError> readAccessStoreInProcess(const std::string& path);

struct AccessImportSettings {
    std::vector<PrefixMapping> mappings;
    bool intoExisting = false; ///< add to the program folder's store rather than make a new one
};

/// What an import brought over, and what it did not.
struct AccessImportSummary {
    int lists = 0;
    int folders = 0;
    int batches = 0;
    int members = 0;

    /// A path that no prefix mapping matched; imported with its separators turned.
    struct UnmappedPath {
        std::string listName; ///< the list whose content file or folder it is
        std::string path;     ///< as the Access file holds it
        std::string imported; ///< as the store holds it now
        bool contentFile;     ///< the list's content file, rather than one of its folders
    };
    std::vector<UnmappedPath> unmapped;

    /// A row not imported because the store already had a list or batch of its name.
    struct LeftOut {
        enum class Kind { List, Folder, Batch, Member };
        Kind kind;
        std::string name;   ///< the list or batch (for a folder, its list; for a member, its batch)
        std::string detail; ///< a folder's path, a member's list name; empty for a list or batch
    };
    std::vector<LeftOut> leftOut;

    /// Whether something is named that the user should look at.
    bool namesSomething() const { return !unmapped.empty() || !leftOut.empty(); }
};

/// Writes `rows` into the store of `folder`, which the caller holds through `held`, mapping the
/// content paths and folder paths. A new store is made, unless `settings.intoExisting`: then the
/// rows are added to the store there, leaving out each list and batch (with its folders or
/// members) whose name the store already has. All rows go in one transaction; on failure the
/// program folder is left as it was, a store made for the import removed again.
std::variant<AccessImportSummary, AccessError> importAccessRows(const AccessStoreRows& rows,
                                                                const files::ProgramFolder& folder,
                                                                const files::ProgramFolderLock& held,
                                                                const AccessImportSettings& settings);

/// Reads the Access file at `accessPath` and imports it into the store of `folder`, holding the
/// folder meanwhile; see `importAccessRows`.
std::variant<AccessImportSummary, AccessError> importAccessFile(const std::string& accessPath,
                                                                const files::ProgramFolder& folder,
                                                                const AccessImportSettings& settings);

/// Holds `folder` for an import, or says why it cannot be held.
std::variant<files::ProgramFolderLock, AccessError> holdForImport(const files::ProgramFolder& folder);

} // namespace accessdb
