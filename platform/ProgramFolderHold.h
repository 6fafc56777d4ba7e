#pragma once

#include "Dialogs.h"

#include "store/ProgramFolderLock.h"

#include <optional>

namespace platform {

/// Holds the program folder for an operation started in a window; when another operation holds
/// it (or it cannot be held), says so in a message and gives nothing, so the caller changes
/// nothing.
std::optional<store::ProgramFolderLock> holdProgramFolder(QWidget* window, Dialogs& dialogs,
                                                          const store::ProgramFolder& folder, const QString& title);

} // namespace platform
