#pragma once

#include "RunUndo.h"
#include "files/FileError.h"

#include <string>

namespace history {

// What the windows of both programs say in Japanese of the history of runs.

/// The history could not be written, so nothing was run and nothing changed.
std::string historyUnwritableMessage(const files::FileError& error);

/// Why taking a run back changed nothing.
std::string undoRefusalMessage(const UndoRefusal& refusal);

} // namespace history
