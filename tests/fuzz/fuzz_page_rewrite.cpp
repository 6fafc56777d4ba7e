// Tekmiro's block split agrees with a plain reading of its rule, and a page rewrite, for any
// options and page, either refuses for the reason the options give and leaves the page as it
// was, or writes only lines that come from the page, the blocks, the TITLE line or the BODY
// line: TITLE and BODY first, then the kept lines of the page in their order with block 1 and
// then block 2 put in between, each line ending as the page's lines do (LF in a page with an LF
// and no CR, whose lines are cut at LF; CR LF in any other). The block files end lines in CR LF.

#include "FuzzSupport.h"

#include "files/ProgramFolder.h"
#include "tekmiro/BlockSplit.h"
#include "tekmiro/FileRewrite.h"
#include "tekmiro/NumericText.h"
#include "text/Cp932.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>
#include <utility>

namespace {

using Lines = std::vector<std::string>;
using Kind = tekmiro::RewriteRefusal::Kind;

/// The length of the character at `i`: a well-formed UTF-8 sequence, or one byte.
std::size_t characterLength(std::string_view text, std::size_t i) {
    char32_t ch = fuzz::referenceCodePoints(text.substr(i, 4)).front();
    return ch >= 0xDC00 && ch <= 0xDCFF ? 1 : fuzz::utf8Of(ch).size();
}

/// A CR ends a line and takes the one character after it along, unless that is a CR too.
Lines referenceBlockLines(std::string_view text) {
    Lines lines(1);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\r') {
            lines.back() += text[i++];
            continue;
        }
        lines.emplace_back();
        ++i;
        if (i < text.size() && text[i] != '\r')
            i += characterLength(text, i);
    }
    return lines;
}

std::optional<std::string> encoded(std::string_view text) {
    auto result = text::Cp932::table().encode(text);
    if (result.unencodable)
        return std::nullopt;
    return result.bytes;
}

std::optional<Lines> encodedLines(const Lines& lines) {
    Lines out;
    for (const std::string& line : lines) {
        auto bytes = encoded(line);
        if (!bytes)
            return std::nullopt;
        out.push_back(*bytes);
    }
    return out;
}

std::string withLineEnd(const Lines& lines, std::string_view lineEnd) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += lineEnd;
    }
    return out;
}

/// Whether `out` is a run of allowed lines, each followed by `lineEnd`. An allowed line that
/// holds the line end's first byte itself is compared whole (`holdingEndByte`); every other is
/// looked up as the bytes up to the next such byte.
bool madeOfAllowedLines(const std::string& out, std::string_view lineEnd,
                        const std::unordered_set<std::string_view>& allowed,
                        const std::vector<std::string>& holdingEndByte) {
    std::vector<bool> reached(out.size() + 1, false);
    reached[0] = true;
    for (std::size_t p = 0; p < out.size(); ++p) {
        if (!reached[p])
            continue;
        std::size_t end = out.find(lineEnd.front(), p);
        if (end != std::string::npos && out.compare(end, lineEnd.size(), lineEnd) == 0 &&
            allowed.count(std::string_view(out).substr(p, end - p)) != 0)
            reached[end + lineEnd.size()] = true;
        for (const std::string& line : holdingEndByte) {
            if (out.compare(p, line.size(), line) == 0 && out.compare(p + line.size(), lineEnd.size(), lineEnd) == 0)
                reached[p + line.size() + lineEnd.size()] = true;
        }
    }
    return reached[out.size()];
}

/// Whether `body` is `page` with `block1` put in at one place and `block2` at the same or a
/// later place.
bool isPageWithBlocks(const Lines& body, const Lines& page, const Lines& block1, const Lines& block2) {
    if (body.size() != page.size() + block1.size() + block2.size())
        return false;
    auto equalAt = [&](std::size_t at, const Lines& block) {
        return std::equal(block.begin(), block.end(), body.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const std::size_t n = page.size();
    std::size_t prefix = 0; // body and page agree on their first `prefix` lines
    while (prefix < n && body[prefix] == page[prefix])
        ++prefix;
    std::size_t suffix = 0; // and on their last `suffix` lines
    while (suffix < n && body[body.size() - 1 - suffix] == page[n - 1 - suffix])
        ++suffix;
    // run[i]: how many page lines from i on appear in body shifted by block 1.
    std::vector<std::size_t> run(n + 1, 0);
    for (std::size_t i = n; i-- > 0;)
        run[i] = body[i + block1.size()] == page[i] ? run[i + 1] + 1 : 0;
    for (std::size_t x = 0; x <= std::min(prefix, n); ++x) {
        if (!equalAt(x, block1))
            continue;
        for (std::size_t y = std::max(x, n - suffix); y <= x + run[x] && y <= n; ++y) {
            if (equalAt(y + block1.size(), block2))
                return true;
        }
    }
    return false;
}

const char* nameOf(Kind kind) {
    switch (kind) {
    case Kind::StartLineOutOfRange:
        return "StartLineOutOfRange";
    case Kind::NotEncodable:
        return "NotEncodable";
    case Kind::ScratchNotWritable:
        return "ScratchNotWritable";
    case Kind::FileUnreadable:
        return "FileUnreadable";
    case Kind::FileNotReplaced:
        return "FileNotReplaced";
    }
    return "?";
}

constexpr std::size_t kMostLinesForOrder = 512; // the order check is quadratic at worst

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const files::ProgramFolder programFolder = [] {
        std::string path = fuzz::scratchFolder() + "/program";
        std::filesystem::create_directories(path);
        return files::ProgramFolder(path);
    }();
    static const tekmiro::ScratchFiles scratch = tekmiro::ScratchFiles::in(programFolder);
    static const std::string ownPage = fuzz::scratchFolder() + "/page.html";

    fuzz::Fields input(data, size);
    std::uint8_t flags = input.byte();
    std::uint8_t shape = input.byte();
    tekmiro::RewriteSettings settings;
    // A set bit turns an option off, so that the shortest inputs have every option on.
    settings.startLineOn = (flags & 0x01) == 0;
    settings.titleOn = (flags & 0x02) == 0;
    settings.bodyTagOn = (flags & 0x04) == 0;
    settings.insertion1On = (flags & 0x08) == 0;
    settings.insertion2On = (flags & 0x10) == 0;
    settings.startLine = input.field();
    settings.title = input.field();
    settings.bodyTag = input.field();
    settings.insertion1Line = input.field();
    settings.block1 = input.field();
    settings.insertion2Line = input.field();
    settings.block2 = input.field();
    std::string_view tail = input.rest();
    std::string bytes = fuzz::pageOf(shape, tail);
    // The page may be the new-version scratch file itself: it must be read before it is emptied.
    const std::string& page = (flags & 0x40) != 0 ? scratch.newVersion : ownPage;
    fuzz::writeFile(page, bytes);

    const Lines split1 = tekmiro::splitBlock(settings.block1);
    const Lines split2 = tekmiro::splitBlock(settings.block2);
    for (const auto& [text, got] : {std::pair{&settings.block1, &split1}, std::pair{&settings.block2, &split2}}) {
        Lines wanted = referenceBlockLines(*text);
        if (*got != wanted)
            fuzz::fail("splitBlock(" + fuzz::shown(*text) + "): " + fuzz::difference(*got, wanted));
    }

    // What the options say before anything is written.
    std::optional<std::int16_t> startLine;
    bool startOutOfRange = false;
    if (settings.startLineOn) {
        if (auto value = tekmiro::numericValue(settings.startLine)) {
            startLine = tekmiro::toInteger16(*value);
            startOutOfRange = !startLine;
        }
    }
    std::string titleText = "<TITLE>" + settings.title + "</TITLE>";
    std::optional<std::string> titleLine = encoded(titleText);
    std::optional<std::string> bodyLine = encoded(settings.bodyTag);
    std::optional<Lines> block1 = encodedLines(split1);
    std::optional<Lines> block2 = encodedLines(split2);
    bool encodable = (!settings.titleOn || titleLine) && (!settings.bodyTagOn || bodyLine) && block1 && block2;

    auto refusal = tekmiro::FileRewrite(scratch).rewrite(settings, page);
    std::string after = fuzz::readFile(page);

    if (refusal) {
        if (after != bytes)
            fuzz::fail(std::string("refused (") + nameOf(refusal->kind) + ") but the page changed from " +
                       fuzz::shown(bytes) + " to " + fuzz::shown(after));
        bool expected = (refusal->kind == Kind::StartLineOutOfRange && startOutOfRange) ||
                        (refusal->kind == Kind::NotEncodable && !startOutOfRange && !encodable);
        if (!expected)
            fuzz::fail(std::string("refused (") + nameOf(refusal->kind) + ") for start line " +
                       fuzz::shown(settings.startLine) + (encodable ? ", every text encodable" : ""));
        return 0;
    }
    if (startOutOfRange || !encodable)
        fuzz::fail(std::string("not refused though ") +
                   (startOutOfRange ? "the start line " + fuzz::shown(settings.startLine) + " is out of range"
                                    : std::string("a text cannot be encoded")));

    // The scratch files hold what was written.
    if (fuzz::readFile(scratch.newVersion) != after)
        fuzz::fail("the page differs from the new-version scratch file");
    if (fuzz::readFile(scratch.block1) != fuzz::withCrLf(*block1))
        fuzz::fail("block file 1 " + fuzz::shown(fuzz::readFile(scratch.block1)) + " is not block 1 " +
                   fuzz::shown(fuzz::withCrLf(*block1)));
    if (fuzz::readFile(scratch.block2) != fuzz::withCrLf(*block2))
        fuzz::fail("block file 2 " + fuzz::shown(fuzz::readFile(scratch.block2)) + " is not block 2 " +
                   fuzz::shown(fuzz::withCrLf(*block2)));

    // Every line written is one of the allowed lines, followed by the page's line end.
    const bool lf = fuzz::endsLinesAtLf(bytes);
    const std::string_view lineEnd = lf ? "\n" : "\r\n";
    const Lines pageLines = fuzz::referenceLines(bytes);
    std::unordered_set<std::string_view> allowed;
    std::vector<std::string> holdingEndByte;
    auto allow = [&](const std::string& line) {
        if (line.find(lineEnd.front()) == std::string::npos)
            allowed.insert(line);
        else
            holdingEndByte.push_back(line);
    };
    std::for_each(pageLines.begin(), pageLines.end(), allow);
    if (settings.insertion1On)
        std::for_each(block1->begin(), block1->end(), allow);
    if (settings.insertion2On)
        std::for_each(block2->begin(), block2->end(), allow);
    if (settings.titleOn)
        allow(*titleLine);
    if (settings.bodyTagOn)
        allow(*bodyLine);
    if (!madeOfAllowedLines(after, lineEnd, allowed, holdingEndByte))
        fuzz::fail("the new page " + fuzz::shown(after) + " holds a line that is neither a page line " +
                   fuzz::shown(bytes) + ", a block line, the TITLE line nor the BODY line, each ending in " +
                   (lf ? "LF" : "CR LF"));

    // When no line written holds the line end's first byte, the new page cuts into lines one way only.
    if (!holdingEndByte.empty())
        return 0;
    const Lines out = lf ? fuzz::cutAtLf(after) : fuzz::referenceFileLines(after);
    if (withLineEnd(out, lineEnd) != after)
        fuzz::fail(std::string("a line of the new page does not end in ") + (lf ? "LF: " : "CR LF: ") +
                   fuzz::shown(after));
    std::size_t dropped = 0;
    if (startLine && *startLine > 1)
        dropped = std::min<std::size_t>(static_cast<std::size_t>(*startLine - 1), pageLines.size());
    Lines head;
    if (settings.titleOn)
        head.push_back(*titleLine);
    if (settings.bodyTagOn)
        head.push_back(*bodyLine);
    Lines kept(pageLines.begin() + static_cast<std::ptrdiff_t>(dropped), pageLines.end());
    Lines inserted1 = settings.insertion1On ? *block1 : Lines{};
    Lines inserted2 = settings.insertion2On ? *block2 : Lines{};
    std::size_t wantedCount = head.size() + kept.size() + inserted1.size() + inserted2.size();
    if (out.size() != wantedCount)
        fuzz::fail("the new page has " + std::to_string(out.size()) + " lines, not " + std::to_string(wantedCount) +
                   " (" + std::to_string(head.size()) + " head, " + std::to_string(kept.size()) + " kept, " +
                   std::to_string(inserted1.size()) + " + " + std::to_string(inserted2.size()) + " block lines)");
    if (!std::equal(head.begin(), head.end(), out.begin()))
        fuzz::fail("the new page does not start with the TITLE and BODY lines: " + fuzz::shown(after));
    if (kept.size() <= kMostLinesForOrder) {
        Lines body(out.begin() + static_cast<std::ptrdiff_t>(head.size()), out.end());
        if (!isPageWithBlocks(body, kept, inserted1, inserted2))
            fuzz::fail("the new page " + fuzz::shown(after) + " is not the kept lines " +
                       fuzz::shown(kept.empty() ? "" : kept.front()) +
                       "... with block 1 and then block 2 put in between");
    }
    return 0;
}
