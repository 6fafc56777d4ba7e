#pragma once

#include <string>
#include <string_view>

namespace tekmiro {

/// The root folder as the window holds it after the user chose `chosenFolder`: the path with
/// "/" appended whatever it ends with, so "/srv/web" gives "/srv/web/" and "/" gives "//".
std::string rootFolderCaption(std::string_view chosenFolder);

} // namespace tekmiro
