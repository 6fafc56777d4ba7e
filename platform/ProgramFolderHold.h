#pragma once

#include "Dialogs.h"

#include "files/ProgramFolderLock.h"

#include <optional>

namespace platform {

/// Holds the program folder for an operation started in a window; when another operation holds
/// it (or it cannot be held), says so in a message and gives nothing, so the caller changes
/// nothing.
std::optional<files::ProgramFolderLock> holdProgramFolder(QWidget* window, Dialogs& dialogs,
                                                          const files::ProgramFolder& folder, const QString& title);

} // namespace platform
