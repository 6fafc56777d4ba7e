// What the command line says in English of the store.

#include "StoreError.h"

namespace store {

// `path` names whatever the problem concerns: the store itself, its settings file or, for
// FolderReadOnly, the folder around it. Cases that leave out `detail` say all they have to say in
// fixed words.
std::string StoreOpenError::describe() const {
    // The switch has no default, so a compiler that checks enumerations can point out a new
    // StoreProblem without a sentence.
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
    // SQLCipher reports a wrong password and a file that is no database alike, so the sentence
    // offers both.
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
    // Reached only by a value that no case above names.
    return path + ": " + detail;
}

} // namespace store
