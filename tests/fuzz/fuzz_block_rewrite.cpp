// Sorvane's block rewrite agrees with a plain reading of the block rule: a line is a marker
// when it decodes to the code; after each start line the lines up to the next end line are
// replaced by the content lines; the rest of the lines keep their bytes; every line written ends
// in CR LF, or in LF when the page has an LF and no CR (its lines are then cut at LF); a start line
// with no end line after it leaves the file unterminated.

#include "FuzzSupport.h"

#include "sorvane/BlockRewrite.h"
#include "sorvane/ContentLines.h"
#include "text/Cp932.h"

#include <algorithm>
#include <variant>

namespace {

using sorvane::BlockRewriteResult;

/// Content text in lines: a CR or an LF, with one LF directly after it, is one break.
std::vector<std::string> referenceContentLines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

/// Whether `line` is, as text, the code; a code typed on Linux (〜 for ～) is the same character.
bool isCode(std::string_view line, std::string_view code) {
    return text::Cp932::table().decode(line) == text::Cp932::table().inDecodedForms(code);
}

struct Expected {
    BlockRewriteResult result = BlockRewriteResult::NoBlock;
    std::vector<std::string> lines; ///< what is written, up to where the rewrite stops
};

Expected referenceRewrite(const std::vector<std::string>& lines, std::string_view start, std::string_view end,
                          const std::vector<std::string>& content) {
    Expected expected;
    std::size_t i = 0;
    while (i < lines.size()) {
        expected.lines.push_back(lines[i]);
        if (!isCode(lines[i], start)) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < lines.size() && !isCode(lines[j], end))
            ++j;
        if (j == lines.size()) {
            expected.result = BlockRewriteResult::Unterminated;
            return expected;
        }
        expected.lines.insert(expected.lines.end(), content.begin(), content.end());
        expected.lines.push_back(lines[j]);
        expected.result = BlockRewriteResult::Replaced;
        i = j + 1;
    }
    return expected;
}

const char* nameOf(BlockRewriteResult result) {
    switch (result) {
    case BlockRewriteResult::NoBlock:
        return "NoBlock";
    case BlockRewriteResult::Replaced:
        return "Replaced";
    case BlockRewriteResult::Unterminated:
        return "Unterminated";
    case BlockRewriteResult::ReadFailed:
        return "ReadFailed";
    }
    return "?";
}

files::LineReader openReader(const std::string& path) {
    auto opened = files::LineReader::open(path);
    fuzz::check(std::holds_alternative<files::LineReader>(opened), "the page opens");
    return std::move(std::get<files::LineReader>(opened));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string page = fuzz::scratchFolder() + "/page.html";
    static const std::string renewed = fuzz::scratchFolder() + "/renewed.html";

    fuzz::Fields input(data, size);
    std::uint8_t shape = input.byte();
    std::string startCode(input.field());
    std::string endCode(input.field());
    std::string_view contentText = input.field();
    std::string_view tail = input.rest();
    std::string bytes = fuzz::pageOf(shape, tail);
    fuzz::writeFile(page, bytes);

    std::vector<std::string> contentLines = sorvane::splitContent(contentText);
    std::vector<std::string> wantedContent = referenceContentLines(contentText);
    if (contentLines != wantedContent)
        fuzz::fail("splitContent(" + fuzz::shown(contentText) + "): " + fuzz::difference(contentLines, wantedContent));

    // The run encodes each content line; a line that cannot be encoded is kept as bytes here,
    // since the rewrite itself must not care what the content lines hold.
    sorvane::Blocks blocks{sorvane::LineMatcher(startCode), sorvane::LineMatcher(endCode), {}};
    for (const std::string& line : contentLines) {
        auto encoded = text::Cp932::table().encode(line);
        blocks.contentBytes.push_back(encoded.unencodable ? line : encoded.bytes);
    }

    const std::vector<std::string> lines = fuzz::referenceLines(bytes);
    const bool lf = fuzz::endsLinesAtLf(bytes);
    for (const std::string& line : lines) {
        // The rewrite reads no more of a line than the longest line that can match a code.
        if (isCode(line, startCode) && line.size() > blocks.start.longestMatchingLine())
            fuzz::fail("the start code " + fuzz::shown(startCode) + " is matched by a line longer than its " +
                       std::to_string(blocks.start.longestMatchingLine()) + " bytes: " + fuzz::shown(line));
        if (isCode(line, endCode) && line.size() > blocks.end.longestMatchingLine())
            fuzz::fail("the end code " + fuzz::shown(endCode) + " is matched by a line longer than its " +
                       std::to_string(blocks.end.longestMatchingLine()) + " bytes: " + fuzz::shown(line));
        if (blocks.start.matches(line) != isCode(line, startCode))
            fuzz::fail("LineMatcher(" + fuzz::shown(startCode) + ").matches(" + fuzz::shown(line) + ") is " +
                       (isCode(line, startCode) ? "false" : "true") + ", the line decodes to " +
                       fuzz::shown(text::Cp932::table().decode(line)));
        if (blocks.end.matches(line) != isCode(line, endCode))
            fuzz::fail("LineMatcher(" + fuzz::shown(endCode) + ").matches(" + fuzz::shown(line) + ") is " +
                       (isCode(line, endCode) ? "false" : "true") + ", the line decodes to " +
                       fuzz::shown(text::Cp932::table().decode(line)));
    }

    Expected expected = referenceRewrite(lines, startCode, endCode, blocks.contentBytes);
    bool anyStart = false;
    for (const std::string& line : lines)
        anyStart = anyStart || isCode(line, startCode);
    // As the run does: look for a start line, then rewind and rewrite with the same reader. A
    // page without one is left alone by the run; a fresh reader still checks the copy rule.
    files::LineReader reader = openReader(page);
    if (sorvane::hasStartLine(reader, blocks) != anyStart)
        fuzz::fail(std::string("hasStartLine says ") + (anyStart ? "no" : "yes") + " for start code " +
                   fuzz::shown(startCode) + " and the page " + fuzz::shown(bytes));
    if (anyStart)
        fuzz::check(reader.rewind(), "the page rewinds");
    else
        reader = openReader(page);
    auto created = files::LineWriter::create(renewed);
    fuzz::check(std::holds_alternative<files::LineWriter>(created), "the new version can be created");
    auto& writer = std::get<files::LineWriter>(created);
    BlockRewriteResult result = sorvane::rewriteBlocks(reader, blocks, writer);
    fuzz::check(!writer.close().has_value(), "the new version is written");
    if (result != expected.result)
        fuzz::fail(std::string("rewriteBlocks gives ") + nameOf(result) + ", the reference " + nameOf(expected.result) +
                   "; start " + fuzz::shown(startCode) + ", end " + fuzz::shown(endCode) + ", page " +
                   fuzz::shown(bytes));
    // An unterminated page is left as it is, so what was written by then does not matter.
    if (result == BlockRewriteResult::Replaced || result == BlockRewriteResult::NoBlock) {
        std::string writtenBytes = fuzz::readFile(renewed);
        std::vector<std::string> written = fuzz::referenceLines(writtenBytes);
        if (written != expected.lines)
            fuzz::fail(std::string("rewriteBlocks (") + nameOf(result) + ") writes other lines than the reference; " +
                       fuzz::difference(written, expected.lines));
        if (writtenBytes != fuzz::withLineEnds(expected.lines, lf))
            fuzz::fail(std::string("the new version does not end every line in ") + (lf ? "LF: " : "CR LF: ") +
                       fuzz::shown(writtenBytes));
    }
    return 0;
}
