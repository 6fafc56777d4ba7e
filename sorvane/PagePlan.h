#pragma once

#include "ListBlocks.h"
#include "RunSink.h"

#include "files/LineReader.h"
#include "text/TextCodec.h"

#include <optional>
#include <string>

namespace sorvane {

/// How one page is rewritten: in its own encoding, past its byte order mark.
struct PagePlan {
    const Blocks* blocks = nullptr;
    std::size_t byteOrderMark = 0;
    /// What the page's lines are decoded with to be shown.
    const text::TextCodec* codec = nullptr;
    /// The name of the page's encoding, to count pages by ("Shift_JIS", "UTF-8", "windows-1252").
    std::string encodingName;
};

/// Decides the encoding of the page `reader` has just opened and whether it holds a start line
/// in it, and leaves the reader at the page's beginning. Nothing when the page needs no change,
/// or when it must be left as it is, `problem` then saying why: an encoding we do not write, or
/// one that cannot hold a character of the codes or of the content. A page without a byte order
/// mark or declaration is looked through whole only where a start line may be in it.
std::optional<PagePlan> planPage(files::LineReader& reader, const ListBlocks& list,
                                 std::optional<FileProblem>& problem);

/// As `planPage`, but for a page that is rewritten whatever it holds (the last page, whose copy
/// the scratch file keeps): nothing only when the page must be left as it is.
std::optional<PagePlan> planWholePage(files::LineReader& reader, const ListBlocks& list,
                                      std::optional<FileProblem>& problem);

} // namespace sorvane
