// What the command line says in English of the import of an Access file.

#include "AccessError.h"

namespace accessdb {

// Turns an error into one English sentence chosen by its problem. What path names depends on that
// problem: the Access file, the store, the program folder or the place for a kept copy. The detail
// is left out where the problem says enough, as for a store that exists already or a busy folder.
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
        // importAccessRows attaches the store's own error when opening fails; path and detail
        // serve when none is attached.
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
    // Reached only by a value outside the listed cases.
    return path + ": " + detail;
}

} // namespace accessdb
