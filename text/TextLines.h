#pragma once

#include "files/LineWriter.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace text {

/// The line of a text file's `bytes` that begins at `start`, as LineReader reads it, with its
/// line end (CR LF, CR, or LF in a file read the Unix way; none for a last line without one). A
/// lone LF in a file read with CRs stays inside its line.
std::string_view textLineAt(std::string_view bytes, std::size_t start, files::LineEnd lineEnd);

/// All lines of a text file's `bytes`, as `textLineAt` gives them.
std::vector<std::string_view> textLines(std::string_view bytes, files::LineEnd lineEnd);

/// How many bytes at the end of `line` (one of `textLines`) are its line end.
std::size_t lineEndLength(std::string_view line, files::LineEnd lineEnd);

/// Whether writing the lines of `bytes` back with `lineEnd` changes a line end other than by
/// giving a last line one: only a CR alone becomes CR LF.
bool lineEndsChange(std::string_view bytes, files::LineEnd lineEnd);

} // namespace text
