#pragma once

#include <stdexcept>
#include <string>

namespace store {

/// Why the store could not be opened.
enum class StoreProblem {
    Missing,                 ///< no data.mdb in the program folder
    SettingsMissing,         ///< no data.ini beside it
    SettingsUnreadable,      ///< data.ini cannot be read
    SettingsWithoutPassword, ///< data.ini names no password (empty, or cut short)
    CannotOpen,              ///< the file system refused the file
    NotAStore,               ///< wrong password, or not a store at all
    TablesMissing,           ///< a store without the tables that the programs use
    Damaged,                 ///< a store that is cut short or otherwise corrupt
    InUse,                   ///< another program kept the store locked
    ReadOnly,                ///< the store cannot be written
    FolderReadOnly,          ///< the folder that holds the store cannot be written (`path` is the folder)
};

struct StoreOpenError {
    StoreProblem problem;
    std::string path;   ///< the file concerned
    std::string detail; ///< what the system said, in English

    /// One sentence in English for the command line.
    std::string describe() const;
};

/// A statement that the store refused (a full disk, a locked or read-only file, ...).
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Creating the store found its program folder held by another operation (a run, an update,
/// another creation), and so changed nothing.
class ProgramFolderBusy : public StoreError {
public:
    explicit ProgramFolderBusy(const std::string& folder);

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

} // namespace store
