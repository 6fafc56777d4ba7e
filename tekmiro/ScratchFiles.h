#pragma once

#include "files/ProgramFolder.h"

#include <string>

namespace tekmiro {

/// The fixed-name files in the program folder through which an update passes its lines. They
/// are overwritten at every update and stay behind afterwards.
struct ScratchFiles {
    std::string block1;     ///< dam1.dat: the lines of block 1
    std::string block2;     ///< dam2.dat: the lines of block 2
    std::string newVersion; ///< sum.html: the new version of the current file
    files::ProgramFolder programFolder;

    static ScratchFiles in(const files::ProgramFolder& programFolder);
};

} // namespace tekmiro
