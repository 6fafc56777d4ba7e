#include "BlockRewrite.h"

namespace sorvane {

bool hasStartLine(store::LineReader& in, const Blocks& blocks) {
    std::string line;
    while (!in.atEnd()) {
        in.readLine(line);
        if (blocks.start.matches(line))
            return true;
    }
    return false;
}

BlockRewriteResult rewriteBlocks(store::LineReader& in, const Blocks& blocks, store::LineWriter& out) {
    bool replaced = false;
    std::string line;
    while (!in.atEnd()) {
        in.readLine(line);
        out.writeLine(line);
        if (!blocks.start.matches(line))
            continue;
        for (const std::string& contentLine : blocks.contentBytes)
            out.writeLine(contentLine);
        bool ended = false;
        while (!ended && !in.atEnd()) {
            in.readLine(line);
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
