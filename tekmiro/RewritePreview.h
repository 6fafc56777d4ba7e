#pragma once

#include "files/FileBytes.h"
#include "files/LineWriter.h"
#include "text/TextCodec.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tekmiro {

/// A page and the new version an update would write over it, both held in memory.
struct RewritePreview {
    std::string path;
    files::FileBytes before;
    files::LineWriter afterFile; ///< memory that the system keeps as a file, holding `after`
    files::FileBytes after;
    files::LineEnd lineEnd;        ///< how the lines of both end (see text::textLines)
    const text::TextCodec* codec;  ///< the encoding both are read in
    std::size_t byteOrderMark = 0; ///< the length of the UTF-8 byte order mark both begin with, else 0

    /// The text of both, their byte order mark left out.
    std::string_view beforeText() const { return before.bytes().substr(byteOrderMark); }
    std::string_view afterText() const { return after.bytes().substr(byteOrderMark); }
};

} // namespace tekmiro
