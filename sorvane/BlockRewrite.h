#pragma once

#include "LineMatcher.h"

#include "files/LineReader.h"
#include "files/LineWriter.h"

#include <string>
#include <vector>

namespace sorvane {

enum class BlockRewriteResult {
    NoBlock,      ///< no start-code line: the file needs no change
    Replaced,     ///< every block was replaced
    Unterminated, ///< a start-code line has no end-code line after it: the file must stay as it is
    ReadFailed,   ///< the file could not be read to its end
};

/// The markers and the lines that go between them, as pages of one encoding hold them.
struct Blocks {
    LineMatcher start;
    LineMatcher end;
    std::vector<std::string> contentBytes; ///< the content lines, already in the pages' encoding
};

// Neither function holds a line longer than a code line can be: such a line is gone through,
// and copied, a piece at a time, so memory stays bounded however long a line is.

/// Whether some line of `in` is a start-code line of any of `candidates` (reads until it finds
/// one). The first `byteOrderMark` bytes are no part of the first line's text.
bool hasStartLine(files::LineReader& in, const std::vector<const Blocks*>& candidates, std::size_t byteOrderMark = 0);
bool hasStartLine(files::LineReader& in, const Blocks& blocks);

/// Copies `in` to `out` line by line, putting the content lines between every start-code line
/// and the next end-code line instead of the lines there. Lines outside blocks keep their bytes;
/// every line written, content lines included, ends with the line end of `in` (LF in a file read
/// the Unix way, CR LF in any other). The first `byteOrderMark` bytes are copied as they are and
/// are no part of the first line's text.
BlockRewriteResult rewriteBlocks(files::LineReader& in, const Blocks& blocks, files::LineWriter& out,
                                 std::size_t byteOrderMark = 0);

/// Copies `in` to `out` line by line as `rewriteBlocks` copies the lines outside blocks.
BlockRewriteResult copyLines(files::LineReader& in, files::LineWriter& out);

} // namespace sorvane
