/*
 * Names the three working files inside the given folder and keeps the folder.
 */
#include "ScratchFiles.h"

namespace tekmiro {

ScratchFiles ScratchFiles::in(const files::ProgramFolder& programFolder) {
    return {programFolder.file("dam1.dat"), programFolder.file("dam2.dat"), programFolder.file("sum.html"),
            programFolder};
}

} // namespace tekmiro
