#pragma once

#include "store/ProgramFolderLock.h"

#include <stdexcept>

namespace testing_support {

/// Holds `folder` as a run's caller does; throws when another operation holds it.
inline store::ProgramFolderLock holdProgramFolder(const store::ProgramFolder& folder) {
    auto acquired = store::ProgramFolderLock::acquire(folder);
    if (auto* lock = std::get_if<store::ProgramFolderLock>(&acquired))
        return std::move(*lock);
    throw std::runtime_error("the program folder is held elsewhere: " + folder.path());
}

} // namespace testing_support
