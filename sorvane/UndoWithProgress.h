#pragma once

#include "files/ProgramFolder.h"
#include "files/ProgramFolderLock.h"
#include "history/RunUndo.h"

#include <cstddef>
#include <cstdint>
#include <variant>

class QProgressBar;

namespace sorvane {

/// Takes run `run` back as `history::undoRun` does, on a thread of its own, while `bar` counts the
/// pages put back so far out of `pages` and the window keeps painting; input waits until the
/// undo ends. The caller holds the program folder.
std::variant<history::UndoOutcome, history::UndoRefusal>
undoWithProgress(QProgressBar& bar, const files::ProgramFolder& programFolder, const files::ProgramFolderLock& held,
                 std::uint64_t run, std::size_t keep, std::optional<std::uint64_t> keepBytes, std::size_t pages);

} // namespace sorvane
