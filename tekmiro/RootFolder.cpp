/*
 * Appends one slash to the chosen path without looking at its end.
 */
#include "RootFolder.h"

namespace tekmiro {

std::string rootFolderCaption(std::string_view chosenFolder) {
    return std::string(chosenFolder) + "/";
}

} // namespace tekmiro
