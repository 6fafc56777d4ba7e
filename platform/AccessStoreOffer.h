#pragma once

#include "Dialogs.h"

#include "files/ProgramFolder.h"

namespace platform {

/// When the program folder's `data.mdb` is an Access file of the earlier Windows programs, asks
/// whether to convert it; on Yes asks the folders for the drives and shares of its paths, keeps
/// the Access file as `data.mdb.access` and makes a store of its lists, folders and batches.
/// Gives whether the start can go on to open the store; when not, the user has been told why and
/// the program folder is as it was.
bool offerAccessConversion(const files::ProgramFolder& folder, Dialogs& dialogs);

} // namespace platform
