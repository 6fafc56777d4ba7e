#pragma once

#include "store/StoreError.h"

#include <optional>
#include <string>

namespace accessdb {

/// Why an Access file could not be brought over into the store.
enum class AccessProblem {
    NotAccessFile,   ///< the file does not begin with the signature of an Access (Jet) database
    Unreadable,      ///< the file system refused the file
    Damaged,         ///< an Access file that is cut short or otherwise corrupt
    NotAStoreFile,   ///< an Access file without a table or column of the store (`detail` names it)
    StoreExists,     ///< a new store was asked for, but the program folder has one
    StoreUnusable,   ///< the store to add to cannot be opened (`storeError` tells why)
    FolderBusy,      ///< another operation holds the program folder
    FolderUnusable,  ///< the program folder cannot be held (`detail` tells why)
    StoreNotWritten, ///< making or writing the store failed; it was left as it was
    CannotKeepFile,  ///< the Access file could not be kept under a new name
};

struct AccessError {
    AccessProblem problem;
    std::string path; ///< the file or folder concerned
    std::string detail;
    std::optional<store::StoreOpenError> storeError;

    /// One sentence in English for the command line.
    std::string describe() const;
};

} // namespace accessdb
