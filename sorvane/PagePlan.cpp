/*
 * Settles how a page is to be rewritten by taking its encoding from the page's head and then
 * searching for a start line in that encoding. A page with a known sign goes straight to `planIn`;
 * an undeclared one is searched in candidate encodings, scanned whole, and only then passed on.
 * The two entry points share `plan` and differ in what becomes of a page without a start line.
 * `problem` must come in empty, because one already set is taken for a failed search.
 */
#include "PagePlan.h"

#include "text/EncodingDeclaration.h"
#include "text/PageCodecs.h"
#include "text/Utf8Text.h"

#include <vector>

namespace sorvane {

namespace {

enum class Purpose {
    Change, ///< only a page with a start line is planned
    Copy,   ///< every page that may be written is planned
};

FileProblem encodingProblem(FileProblem::Kind kind, const std::string& path, std::string encoding,
                            char32_t character = 0, bool inCodes = false) {
    FileProblem problem(kind, path);
    problem.encoding = std::move(encoding);
    problem.character = character;
    problem.inCodes = inCodes;
    return problem;
}

/// Whether the page holds a start line by any of `candidates`, the reader then being back at its
/// beginning; a read failure goes to `problem`.
bool holdsStartLine(files::LineReader& reader, const std::vector<const Blocks*>& candidates, std::size_t byteOrderMark,
                    std::optional<FileProblem>& problem) {
    // The rewind follows a hit and a miss alike, since the next search or the rewrite reads from
    // the start. False means not found or not readable; callers tell the two apart by `problem`.
    const bool found = hasStartLine(reader, candidates, byteOrderMark);
    if (reader.error() != 0 || !reader.rewind()) {
        problem.emplace(FileProblem::Kind::FileUnreadable, reader.path(), reader.error());
        return false;
    }
    return found;
}

std::optional<PagePlan> planIn(files::LineReader& reader, const BlocksInEncoding& blocks, const text::TextCodec& codec,
                               const std::string& name, std::size_t byteOrderMark, Purpose purpose,
                               std::optional<FileProblem>& problem) {
    // A code that the encoding cannot hold rules the page out before it is searched, for either
    // purpose.
    if (blocks.codeCharacter) {
        problem =
            encodingProblem(FileProblem::Kind::EncodingCannotHold, reader.path(), name, *blocks.codeCharacter, true);
        return std::nullopt;
    }
    const bool found = holdsStartLine(reader, {&blocks.blocks}, byteOrderMark, problem);
    if (problem || (!found && purpose == Purpose::Change))
        return std::nullopt;
    // Content matters only where there is a block to fill, so a page copied without a start line
    // gets its plan even if the encoding cannot hold the content.
    if (found && blocks.contentCharacter) {
        problem = encodingProblem(FileProblem::Kind::EncodingCannotHold, reader.path(), name, *blocks.contentCharacter);
        return std::nullopt;
    }
    // The plan points at blocks owned by the list, which must therefore outlive it.
    return PagePlan{&blocks.blocks, byteOrderMark, &codec, name};
}

std::optional<PagePlan> plan(files::LineReader& reader, const ListBlocks& list, Purpose purpose,
                             std::optional<FileProblem>& problem) {
    const text::EncodingSign sign = text::encodingSignOf(reader.head());
    switch (sign.kind) {
    case text::EncodingSign::Kind::NotWritten:
        problem = encodingProblem(FileProblem::Kind::EncodingNotWritten, reader.path(), sign.name);
        return std::nullopt;
    case text::EncodingSign::Kind::Written:
        return planIn(reader, list.in(sign.encoding), text::codecFor(sign.encoding), sign.name, sign.byteOrderMark,
                      purpose, problem);
    case text::EncodingSign::Kind::AsciiOnly:
        return planIn(reader, list.asciiOnly(), text::Utf8Text::codec(), sign.name, 0, purpose, problem);
    case text::EncodingSign::Kind::Undeclared:
        break;
    }

    // Which encoding a page without a sign has depends on all of its bytes; they are looked
    // through only where a start line may be in it.
    const text::PageEncoding notUtf8 =
        list.undeclared() == text::PageEncoding::EucJp ? text::PageEncoding::EucJp : text::PageEncoding::Cp932;
    // With ASCII codes this one candidate is enough. Otherwise a list whose undeclared encoding is
    // UTF-8 gives two, CP932 and UTF-8, and one set to something other than UTF-8, EUC-JP or CP932
    // gives three.
    std::vector<const Blocks*> candidates{&list.in(notUtf8).blocks};
    // Codes of plain ASCII match the same lines in every encoding.
    if (!list.codesAreAscii()) {
        candidates.push_back(&list.in(text::PageEncoding::Utf8).blocks);
        if (list.undeclared() != text::PageEncoding::Utf8 && list.undeclared() != notUtf8)
            candidates.push_back(&list.in(list.undeclared()).blocks);
    }
    const bool found = holdsStartLine(reader, candidates, 0, problem);
    if (problem || (!found && purpose == Purpose::Change))
        return std::nullopt;
    text::Utf8Scan scan;
    if (int error = reader.readWhole([&scan](std::string_view piece) {
            scan.feed(piece);
            return true;
        })) {
        problem.emplace(FileProblem::Kind::FileUnreadable, reader.path(), error);
        return std::nullopt;
    }
    const text::PageEncoding encoding =
        text::undeclaredPageEncoding({scan.wellFormed(), scan.sawNonAscii()}, list.undeclared());
    // The candidates only showed that a start line may be there. `planIn` searches again in the
    // one encoding settled on, as a match in another must not count: CP932 codes found on a page
    // that proves to be UTF-8, for example.
    return planIn(reader, list.in(encoding), text::codecFor(encoding), std::string(text::encodingName(encoding)), 0,
                  purpose, problem);
}

} // namespace

std::optional<PagePlan> planPage(files::LineReader& reader, const ListBlocks& list,
                                 std::optional<FileProblem>& problem) {
    return plan(reader, list, Purpose::Change, problem);
}

std::optional<PagePlan> planWholePage(files::LineReader& reader, const ListBlocks& list,
                                      std::optional<FileProblem>& problem) {
    return plan(reader, list, Purpose::Copy, problem);
}

} // namespace sorvane
