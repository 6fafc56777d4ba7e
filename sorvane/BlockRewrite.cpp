#include "BlockRewrite.h"

#include <algorithm>

namespace sorvane {

namespace {

/// Bytes of a line taken at a time once the line is known to be no code line.
constexpr std::size_t kLongLinePiece = 64 * 1024;

/// How much of a line to read before deciding: a line that comes back whole within it may be a
/// code line, any other is too long to be one.
std::size_t codeLineLimit(const Blocks& blocks) {
    return std::max(blocks.start.longestMatchingLine(), blocks.end.longestMatchingLine());
}

/// Copies a line too long for a code line a piece at a time, `piece` being its first piece.
void copyLongLine(store::LineReader& in, std::string& piece, store::LineWriter& out) {
    out.writeBytes(piece);
    bool ended = false;
    while (!ended) {
        ended = in.readLinePiece(piece, kLongLinePiece);
        out.writeBytes(piece);
    }
    out.writeLine({}); // the line end after the pieces
}

/// Passes over the rest of a line too long for a code line.
void skipLongLine(store::LineReader& in, std::string& piece) {
    while (!in.readLinePiece(piece, kLongLinePiece)) {
    }
}

} // namespace

bool hasStartLine(store::LineReader& in, const Blocks& blocks) {
    const std::size_t limit = codeLineLimit(blocks);
    std::string line;
    while (!in.atEnd()) {
        if (!in.readLinePiece(line, limit))
            skipLongLine(in, line);
        else if (blocks.start.matches(line))
            return true;
    }
    return false;
}

BlockRewriteResult rewriteBlocks(store::LineReader& in, const Blocks& blocks, store::LineWriter& out) {
    out.setLineEnd(in.lineEnd());
    const std::size_t limit = codeLineLimit(blocks);
    bool replaced = false;
    std::string line;
    while (!in.atEnd()) {
        if (!in.readLinePiece(line, limit)) {
            copyLongLine(in, line, out);
            continue;
        }
        out.writeLine(line);
        if (!blocks.start.matches(line))
            continue;
        for (const std::string& contentLine : blocks.contentBytes)
            out.writeLine(contentLine);
        bool ended = false;
        while (!ended && !in.atEnd()) {
            if (!in.readLinePiece(line, limit))
                skipLongLine(in, line);
            else
                ended = blocks.end.matches(line);
        }
        if (!ended)
            return in.error() != 0 ? BlockRewriteResult::ReadFailed : BlockRewriteResult::Unterminated;
        out.writeLine(line);
        replaced = true;
    }
    if (in.error() != 0)
        return BlockRewriteResult::ReadFailed;
    return replaced ? BlockRewriteResult::Replaced : BlockRewriteResult::NoBlock;
}

} // namespace sorvane
