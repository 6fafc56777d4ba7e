#pragma once

#include "Dialogs.h"

#include "store/Store.h"

#include <optional>

namespace platform {

/// Opens the program folder's store when a window program starts. A missing store may be
/// created on the user's word, an Access file of the earlier programs converted on it; any other
/// problem is explained. Nothing when the program
/// should end; the files are then as they were.
std::optional<store::Store> openStoreAtStart(const files::ProgramFolder& folder, Dialogs& dialogs);

} // namespace platform
