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

/// Passes over a byte order mark before the first line's text; true when the first line ended
/// with it.
bool passOverMark(files::LineReader& in, std::size_t byteOrderMark, files::LineWriter* out) {
    if (byteOrderMark == 0 || in.atEnd())
        return false;
    bool lineEnded = false;
    const std::string mark = in.skipBytes(byteOrderMark, lineEnded);
    if (out) {
        out->writeBytes(mark);
        if (lineEnded)
            out->writeLine({});
    }
    return lineEnded;
}

/// Copies a line too long for a code line a piece at a time, `piece` being its first piece.
void copyLongLine(files::LineReader& in, std::string& piece, files::LineWriter& out) {
    out.writeBytes(piece);
    bool ended = false;
    while (!ended) {
        ended = in.readLinePiece(piece, kLongLinePiece);
        out.writeBytes(piece);
    }
    out.writeLine({}); // the line end after the pieces
}

/// Passes over the rest of a line too long for a code line.
void skipLongLine(files::LineReader& in, std::string& piece) {
    while (!in.readLinePiece(piece, kLongLinePiece)) {
    }
}

} // namespace

bool hasStartLine(files::LineReader& in, const std::vector<const Blocks*>& candidates, std::size_t byteOrderMark) {
    std::size_t limit = 0;
    for (const Blocks* blocks : candidates)
        limit = std::max(limit, blocks->start.longestMatchingLine());
    passOverMark(in, byteOrderMark, nullptr);
    std::string line;
    while (!in.atEnd()) {
        if (!in.readLinePiece(line, limit)) {
            skipLongLine(in, line);
            continue;
        }
        for (const Blocks* blocks : candidates) {
            if (line.size() <= blocks->start.longestMatchingLine() && blocks->start.matches(line))
                return true;
        }
    }
    return false;
}

bool hasStartLine(files::LineReader& in, const Blocks& blocks) {
    return hasStartLine(in, {&blocks});
}

BlockRewriteResult rewriteBlocks(files::LineReader& in, const Blocks& blocks, files::LineWriter& out,
                                 std::size_t byteOrderMark) {
    out.setLineEnd(in.lineEnd());
    passOverMark(in, byteOrderMark, &out);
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

BlockRewriteResult copyLines(files::LineReader& in, files::LineWriter& out) {
    out.setLineEnd(in.lineEnd());
    std::string piece;
    while (!in.atEnd()) {
        if (in.readLinePiece(piece, kLongLinePiece))
            out.writeLine(piece);
        else
            copyLongLine(in, piece, out);
    }
    return in.error() != 0 ? BlockRewriteResult::ReadFailed : BlockRewriteResult::NoBlock;
}

} // namespace sorvane
