// What the command line says in English of the facts the store gives.

#include "AccessError.h"
#include "FileError.h"
#include "StoreError.h"

#include <cstring>

namespace store {

std::string FileError::cause() const {
    if (error == kFileSwapped)
        return "it was replaced by another file or a link while it was read";
    return std::strerror(error);
}

std::string StoreOpenError::describe() const {
    switch (problem) {
    case StoreProblem::Missing:
        return "there is no store at " + path + " (create one with --init-store)";
    case StoreProblem::SettingsMissing:
        return "the store's settings file " + path +
               " is missing; the store cannot be opened without the password it held: restore it from a backup";
    case StoreProblem::SettingsUnreadable:
    case StoreProblem::SettingsWithoutPassword:
        return "cannot read the store's password from " + path + ": " + detail;
    case StoreProblem::CannotOpen:
        return "cannot open the store " + path + ": " + detail;
    case StoreProblem::NotAStore:
        return path + " cannot be opened: the password in data.ini is wrong or the file is not a store";
    case StoreProblem::TablesMissing:
        return path + " is not a store of these programs: " + detail;
    case StoreProblem::Damaged:
        return "the store " + path + " is damaged (" + detail + "); it was left as it was: restore it from a backup";
    case StoreProblem::InUse:
        return "the store " + path + " is in use by another program (" + detail + "); try again when it has finished";
    case StoreProblem::ReadOnly:
        return "the store " + path + " is read-only; the programs need to write to it";
    case StoreProblem::FolderReadOnly:
        return "the folder " + path + " that holds the store cannot be written (" + detail +
               "); the programs need to write there beside the store";
    }
    return path + ": " + detail;
}

std::string AccessError::describe() const {
    switch (problem) {
    case AccessProblem::NotAccessFile:
        return path + " is not an Access database file";
    case AccessProblem::Unreadable:
        return "cannot read " + path + ": " + detail;
    case AccessProblem::Damaged:
        return "the Access file " + path + " is damaged (" + detail + "); nothing was imported";
    case AccessProblem::NotAStoreFile:
        return "the Access file " + path + " is not a store of these programs: " + detail;
    case AccessProblem::StoreExists:
        return "there is a store at " + path + " already; nothing was imported (add --into-existing to add to it)";
    case AccessProblem::StoreUnusable:
        return storeError ? storeError->describe() : "cannot open the store " + path + ": " + detail;
    case AccessProblem::FolderBusy:
        return "another run or update of the program folder " + path + " is going on; nothing was imported";
    case AccessProblem::FolderUnusable:
        return "cannot hold the program folder " + path + ": " + detail;
    case AccessProblem::StoreNotWritten:
        return "cannot write the store " + path + " (" + detail + "); it was left as it was";
    case AccessProblem::CannotKeepFile:
        return "cannot keep the Access file as " + path + " (" + detail + "); nothing was changed";
    }
    return path + ": " + detail;
}

} // namespace store
