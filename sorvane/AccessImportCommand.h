#pragma once

#include "files/ProgramFolder.h"

#include <ostream>
#include <string>
#include <vector>

namespace sorvane {

/// `--import-access FILE [--map PREFIX=FOLDER ...] [--into-existing]`: brings the lists, folders
/// and batches of an Access file of the earlier programs into the store of `programFolder`, says
/// what it brought and what it did not, and gives the exit status (0, 2, or 3 when a path was
/// not mapped or a row left out). `arguments` begin with --import-access.
int runImportAccessCommand(const std::vector<std::string>& arguments, const files::ProgramFolder& programFolder,
                           std::ostream& out, std::ostream& err);

} // namespace sorvane
