/*
 * Works out what a run would make of one page without changing the page, and holds its old and new
 * bytes along with the number of blocks rewritten. The first rewrite reads the opened page; a
 * later visit reads the result of the visit before it, so that changes build up as they would in a
 * run. Both plan the page, rewrite it into a memory file, flush, and ask whether the page is to be
 * replaced before they take the new bytes. What fails on the way is told through the caller's
 * problem.
 */
#include "RewrittenPage.h"

#include "PagePlan.h"

#include "text/TextLines.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sorvane {

namespace {

/// Memory the system keeps as a file: a page is rewritten into it as a run writes it, and no
/// disk or folder sees it.
std::optional<files::LineWriter> memoryFile(const std::string& path, std::optional<FileProblem>& problem) {
    const int memory = memfd_create("rewritten page", MFD_CLOEXEC);
    if (memory < 0) {
        problem.emplace(FileProblem::Kind::FileUnreadable, path, errno);
        return std::nullopt;
    }
    // The writer owns the descriptor from here; the memory has no path of its own, so it goes by
    // the page's.
    return files::LineWriter(files::FileHandle(memory), path);
}

/// The blocks in a page as a run rewrote it, which holds each one as its start line, the
/// content lines and its end line.
std::size_t blocksIn(std::string_view rewritten, files::LineEnd lineEnd, const Blocks& blocks,
                     std::size_t byteOrderMark) {
    const std::size_t longestStart = blocks.start.longestMatchingLine();
    std::size_t count = 0;
    // Counts down the lines of a block already counted. With 3 content lines it is set to 4, the
    // fourth being the end line, so a content line that looks like a start code is not counted as
    // another block.
    std::size_t linesToPass = 0;
    for (std::size_t start = 0; start < rewritten.size();) {
        std::string_view line = text::textLineAt(rewritten, start, lineEnd);
        if (start == 0) // the mark is no part of the first line's text
            line.remove_prefix(std::min(byteOrderMark, line.size()));
        // Taken while the line still has its line end, so that the next round begins on the
        // following line. Removing the mark leaves the line's end where it was: a 3-byte mark and
        // then "ab\n" give 3 + 3 = 6.
        start = static_cast<std::size_t>(line.data() + line.size() - rewritten.data());
        if (linesToPass > 0) {
            --linesToPass;
            continue;
        }
        line.remove_suffix(text::lineEndLength(line, lineEnd));
        // The length is tested first, which spares long lines the match.
        if (line.size() <= longestStart && blocks.start.matches(line)) {
            ++count;
            linesToPass = blocks.contentBytes.size() + 1;
        }
    }
    return count;
}

} // namespace

// The codec is kept by address, so it must outlive this object. The memory file is kept beside its
// bytes because a later visit reads the page from it.
RewrittenPage::RewrittenPage(std::string path, files::FileBytes before, files::LineWriter afterFile,
                             files::FileBytes after, files::LineEnd lineEnd, std::size_t blocks,
                             const text::TextCodec& codec, std::string encodingName)
    : path_(std::move(path)), before_(std::move(before)), afterFile_(std::move(afterFile)), after_(std::move(after)),
      lineEnd_(lineEnd), blocks_(blocks), codec_(&codec), encodingName_(std::move(encodingName)) {}

std::optional<RewrittenPage> RewrittenPage::of(OpenedPage& page, const ListBlocks& list,
                                               std::optional<FileProblem>& problem) {
    files::LineReader& reader = page.reader;
    const std::string& path = page.pinned.path;
    auto plan = planPage(reader, list, problem);
    if (!plan)
        return std::nullopt;
    const Blocks& blocks = *plan->blocks;
    auto memory = memoryFile(path, problem);
    if (!memory)
        return std::nullopt;
    files::LineWriter& writer = *memory;
    const BlockRewriteResult result = rewriteBlocks(reader, blocks, writer, plan->byteOrderMark);
    // Lines still buffered in the writer must reach the memory file before its bytes are taken
    // through the descriptor below.
    if (auto failure = writer.flush()) {
        problem.emplace(FileProblem::Kind::FileUnreadable, path, failure->error);
        return std::nullopt;
    }
    if (!toBeReplaced(path, result, reader.error(), problem))
        return std::nullopt;
    auto before = files::FileBytes::of(reader.fd(), path);
    auto after = files::FileBytes::of(writer.fd(), path);
    for (auto* failed : {std::get_if<files::FileError>(&before), std::get_if<files::FileError>(&after)}) {
        if (failed) {
            problem.emplace(FileProblem::Kind::FileUnreadable, path, failed->error);
            return std::nullopt;
        }
    }
    auto& afterBytes = std::get<files::FileBytes>(after);
    // Counted before the bytes are moved into the result.
    const std::size_t count = blocksIn(afterBytes.bytes(), reader.lineEnd(), blocks, plan->byteOrderMark);
    return RewrittenPage(path, std::move(std::get<files::FileBytes>(before)), std::move(writer), std::move(afterBytes),
                         reader.lineEnd(), count, *plan->codec, std::move(plan->encodingName));
}

// On false the result of the earlier visit stays whole. The old bytes are left alone on success
// too, so the comparison still starts from the page as first read.
bool RewrittenPage::rewriteAgain(const ListBlocks& list, std::optional<FileProblem>& problem) {
    // The page as the earlier visit left it, read from its start: that memory is written no more.
    files::FileHandle earlier(::dup(afterFile_.fd()));
    struct stat status {};
    // The duplicate shares its file position with the writer's descriptor, which writing left at
    // the end; without the seek the reader would start there. The tests run in this order so that
    // errno belongs to the first call that failed.
    if (!earlier.isOpen() || lseek(earlier.fd(), 0, SEEK_SET) != 0 || fstat(earlier.fd(), &status) != 0) {
        problem.emplace(FileProblem::Kind::FileUnreadable, path_, errno);
        return false;
    }
    files::LineReader reader = files::LineReader::adopt(std::move(earlier), path_, status);
    auto plan = planPage(reader, list, problem);
    if (!plan)
        return false;
    auto memory = memoryFile(path_, problem);
    if (!memory)
        return false;
    const BlockRewriteResult result = rewriteBlocks(reader, *plan->blocks, *memory, plan->byteOrderMark);
    if (auto failure = memory->flush()) {
        problem.emplace(FileProblem::Kind::FileUnreadable, path_, failure->error);
        return false;
    }
    if (!toBeReplaced(path_, result, reader.error(), problem))
        return false;
    auto after = files::FileBytes::of(memory->fd(), path_);
    if (auto* failed = std::get_if<files::FileError>(&after)) {
        problem.emplace(FileProblem::Kind::FileUnreadable, path_, failed->error);
        return false;
    }
    // Members change only from here on, when nothing is left to refuse the page. The count comes
    // first, as the next statement moves the bytes away.
    blocks_ = blocksIn(std::get<files::FileBytes>(after).bytes(), reader.lineEnd(), *plan->blocks, plan->byteOrderMark);
    after_.emplace(std::move(std::get<files::FileBytes>(after)));
    afterFile_ = std::move(*memory);
    return true;
}

} // namespace sorvane
