#pragma once

#include "files/ProgramFolder.h"

#include <string>
#include <string_view>

namespace store {

/// Creating the store builds `data.ini` and `data.mdb` under temporary names beside them
/// (`data.ini.new-PID`, `data.mdb.new-PID` with SQLite's journal next to it) and puts each in
/// place only when it is complete. A kill leaves such files behind; the next creation removes
/// them.

/// The temporary name under which this process builds the fixed-name file `fileName`.
std::string temporaryPathFor(const files::ProgramFolder& folder, std::string_view fileName);

/// Removes every file that an interrupted creation of the store left in `folder`. Only while the
/// folder is held: otherwise it could take the files of a creation that is under way.
void removeStoreInitTemporaries(const files::ProgramFolder& folder);

} // namespace store
