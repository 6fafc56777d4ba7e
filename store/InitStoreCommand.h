#pragma once

#include "files/ProgramFolder.h"

#include <ostream>
#include <string_view>

namespace store {

/// The `--init-store` command of both programs: creates the settings file and an empty store in
/// `folder` where they are missing, says what it did, and gives the exit status (0 or 2). Its
/// problems begin with `programName`, as every other message of the program does.
int runInitStoreCommand(std::string_view programName, const files::ProgramFolder& folder, std::ostream& out,
                        std::ostream& err);

} // namespace store
