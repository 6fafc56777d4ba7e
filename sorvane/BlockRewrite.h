#pragma once

#include "LineMatcher.h"

#include "store/LineReader.h"
#include "store/LineWriter.h"

#include <string>
#include <vector>

namespace sorvane {

enum class BlockRewriteResult {
    NoBlock,      ///< no start-code line: the file needs no change
    Replaced,     ///< every block was replaced
    Unterminated, ///< a start-code line has no end-code line after it: the file must stay as it is
    ReadFailed,   ///< the file could not be read to its end
};

/// The markers and the lines that go between them.
struct Blocks {
    LineMatcher start;
    LineMatcher end;
    std::vector<std::string> contentBytes; ///< the content lines, already in code page 932
};

// Neither function holds a line longer than a code line can be: such a line is gone through,
// and copied, a piece at a time, so memory stays bounded however long a line is.

/// Whether some line of `in` is a start-code line (reads until it finds one).
bool hasStartLine(store::LineReader& in, const Blocks& blocks);

/// Copies `in` to `out` line by line, putting the content lines between every start-code line
/// and the next end-code line instead of the lines there. Lines outside blocks keep their bytes;
/// every line written, content lines included, ends with the line end of `in` (LF in a file read
/// the Unix way, CR LF in any other).
BlockRewriteResult rewriteBlocks(store::LineReader& in, const Blocks& blocks, store::LineWriter& out);

} // namespace sorvane
