#pragma once

#include "ProgramFolder.h"

#include <ostream>

namespace store {

/// The `--init-store` command of both programs: creates the settings file and an empty store in
/// `folder` where they are missing, says what it did, and gives the exit status (0 or 2).
int runInitStoreCommand(const ProgramFolder& folder, std::ostream& out, std::ostream& err);

} // namespace store
