#pragma once

#include "store/FileBytes.h"
#include "store/LineWriter.h"

#include <string>
#include <string_view>

namespace tekmiro {

/// A page and the new version an update would write over it, both held in memory.
struct RewritePreview {
    std::string path;
    store::FileBytes before;
    store::LineWriter afterFile; ///< memory that the system keeps as a file, holding `after`
    store::FileBytes after;
    store::LineEnd lineEnd; ///< how the lines of both end (see store::textLines)
};

} // namespace tekmiro
