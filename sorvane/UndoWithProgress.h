#pragma once

#include "store/ProgramFolder.h"
#include "store/ProgramFolderLock.h"
#include "store/RunUndo.h"

#include <cstddef>
#include <cstdint>
#include <variant>

class QProgressBar;

namespace sorvane {

/// Takes run `run` back as `store::undoRun` does, on a thread of its own, while `bar` counts the
/// pages put back so far out of `pages` and the window keeps painting; input waits until the
/// undo ends. The caller holds the program folder.
std::variant<store::UndoOutcome, store::UndoRefusal>
undoWithProgress(QProgressBar& bar, const store::ProgramFolder& programFolder, const store::ProgramFolderLock& held,
                 std::uint64_t run, std::size_t keep, std::optional<std::uint64_t> keepBytes, std::size_t pages);

} // namespace sorvane
