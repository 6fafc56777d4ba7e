#pragma once

#include "FileHandle.h"
#include "ProgramFolder.h"

#include <variant>

namespace files {

/// Why the program folder could not be held.
struct LockRefusal {
    bool heldElsewhere = false; ///< another operation holds it (otherwise `error` tells)
    int error = 0;
    std::string folder;
};

/// Holds a program folder for one operation. The operations of one program folder share its
/// scratch files and its work table, so two at once would write into each other's trees: a run
/// or an update holds this for its whole length. The hold ends with the object, or with the
/// process, however it ends.
class ProgramFolderLock {
public:
    enum class Wait { No, UntilFree };

    static std::variant<ProgramFolderLock, LockRefusal> acquire(const ProgramFolder& folder, Wait wait = Wait::No);

    ProgramFolderLock(ProgramFolderLock&&) noexcept = default;
    ProgramFolderLock& operator=(ProgramFolderLock&&) noexcept = default;

private:
    explicit ProgramFolderLock(FileHandle folder) : folder_(std::move(folder)) {}

    FileHandle folder_; // the lock is the folder's own flock: nothing is created in it
};

} // namespace files
