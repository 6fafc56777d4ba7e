#pragma once

#include "files/ProgramFolder.h"

#include <ostream>

namespace sorvane {

/// The function that the windows module gives under kWindowsEntry.
using WindowsEntry = int (*)(int argc, char** argv, const files::ProgramFolder* programFolder);
inline constexpr const char* kWindowsEntry = "sorvaneWindowProgram";

/// Opens Sorvane's windows from their module, installed apart from the program, and gives the
/// exit status when they close. A start from the command line thus never loads Qt and the
/// libraries behind it, which took most of its time. A module that cannot be loaded is named on
/// `err` (exit status 2).
int runWindowsModule(int argc, char** argv, const files::ProgramFolder& programFolder, std::ostream& err);

} // namespace sorvane
