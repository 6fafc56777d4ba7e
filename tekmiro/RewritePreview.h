#pragma once

#include "store/FileBytes.h"
#include "store/LineWriter.h"
#include "store/TextCodec.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tekmiro {

/// A page and the new version an update would write over it, both held in memory.
struct RewritePreview {
    std::string path;
    store::FileBytes before;
    store::LineWriter afterFile; ///< memory that the system keeps as a file, holding `after`
    store::FileBytes after;
    store::LineEnd lineEnd;        ///< how the lines of both end (see store::textLines)
    const store::TextCodec* codec; ///< the encoding both are read in
    std::size_t byteOrderMark = 0; ///< the length of the UTF-8 byte order mark both begin with, else 0

    /// The text of both, their byte order mark left out.
    std::string_view beforeText() const { return before.bytes().substr(byteOrderMark); }
    std::string_view afterText() const { return after.bytes().substr(byteOrderMark); }
};

} // namespace tekmiro
