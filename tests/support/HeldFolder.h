#pragma once

#include "files/ProgramFolderLock.h"

#include <stdexcept>

namespace testing_support {

/// Holds `folder` as a run's caller does; throws when another operation holds it.
inline files::ProgramFolderLock holdProgramFolder(const files::ProgramFolder& folder) {
    auto acquired = files::ProgramFolderLock::acquire(folder);
    if (auto* lock = std::get_if<files::ProgramFolderLock>(&acquired))
        return std::move(*lock);
    throw std::runtime_error("the program folder is held elsewhere: " + folder.path());
}

} // namespace testing_support
