#pragma once

#include "files/ProgramFolder.h"

#include <ostream>
#include <string>
#include <vector>

namespace sorvane {

/// Exit statuses of the command line.
enum ExitStatus : int {
    kExitDone = 0,       ///< every run completed and updated every file it had to
    kExitRefused = 1,    ///< the run refused with a message and changed nothing
    kExitUsage = 2,      ///< a usage error, a store error, or no such list
    kExitIncomplete = 3, ///< the run completed but left some files or folders unhandled
};

/// Runs the command line `arguments` (without the program's name) headless; gives the exit
/// status. Called only when there is at least one argument; `main` itself answers
/// --init-store and --where.
int runCommandLine(const std::vector<std::string>& arguments, const files::ProgramFolder& programFolder,
                   std::ostream& out, std::ostream& err);

} // namespace sorvane
