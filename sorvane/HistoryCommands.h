#pragma once

#include "ChangedPages.h"

#include "files/ProgramFolder.h"
#include "files/ProgramFolderLock.h"

#include <cstdint>
#include <optional>
#include <ostream>

namespace sorvane {

/// `--history`: the runs of the history, newest first, with the room each takes, and the room
/// the history keeps (`keepBytes`, the default where nothing is said); gives the exit status.
int printHistory(const files::ProgramFolder& programFolder, std::optional<std::uint64_t> keepBytes, std::ostream& out);

/// `--history RUN --pages`: the pages run `run` changed, as a list in `form`; gives the exit
/// status.
int printRunPages(const files::ProgramFolder& programFolder, std::uint64_t run, const PageListForm& form,
                  std::ostream& out, std::ostream& err);

/// `--undo [RUN]`: takes back run `run` (the newest when none), keeping `keep` runs within
/// `keepBytes` (the default room where nothing is said); gives the exit status.
int undoCommand(const files::ProgramFolder& programFolder, const files::ProgramFolderLock& held,
                std::optional<std::uint64_t> run, std::size_t keep, std::optional<std::uint64_t> keepBytes,
                std::ostream& out, std::ostream& err);

} // namespace sorvane
