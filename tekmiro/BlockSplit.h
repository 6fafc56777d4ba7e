#pragma once

#include "files/FileError.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekmiro {

/// Cuts the text of a block box into its lines. A CR ends a line and the one character after it
/// is skipped whatever it is (the LF of CR LF), unless that character is itself a CR, which then
/// ends the next line, an empty one. Any other character, a lone LF included, stays in its line.
/// The piece after the last break is a line too, so an empty text gives one empty line and a
/// text ending in a break gives an empty last line.
std::vector<std::string> splitBlock(std::string_view text);

/// Writes `lines` (already in the page's encoding) to `path`, created or emptied, each ending in CR LF.
std::optional<files::FileError> writeBlockFile(const std::string& path, const std::vector<std::string>& lines);

} // namespace tekmiro
