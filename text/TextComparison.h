#pragma once

#include "Cp932.h"
#include "LineDiff.h"
#include "TextCodec.h"
#include "files/LineWriter.h"

#include <string>
#include <string_view>
#include <vector>

namespace text {

/// A text file's lines before and after a change, decoded to be read side by side (see
/// `visibleText`), with how they align. Where line ends change, each line shows its own.
struct TextComparison {
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::vector<DiffRun> runs;
};

/// The comparison of the file `before` with `after`, both read and written with `lineEnd` and
/// decoded with `codec`. A
/// line too long to read in a box shows its beginning; a file of very many lines shows its first
/// ones, as replaced whole, so that the memory taken stays small beside the file.
TextComparison compareTexts(std::string_view before, std::string_view after, files::LineEnd lineEnd,
                            const TextCodec& codec = Cp932::table());

} // namespace text
