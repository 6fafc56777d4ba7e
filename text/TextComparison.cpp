/*
 * Cuts both files into line views, renders each line as visible text for the result, and hands the
 * raw views to `diffLines`, so the alignment works on bytes and not on the shortened, shown form.
 * The views point into the caller's bytes, while the result owns its strings. Reading stops one
 * line past the limit, and that extra line is what marks a file as too long to align.
 */
#include "TextComparison.h"

#include "TextLines.h"
#include "VisibleText.h"

namespace text {

namespace {

/// Bytes of a line shown at most; a box would not lay out more in any useful time.
constexpr std::size_t kLongestShownLine = 4096;
/// Files of more lines than this are not aligned, and show only their first lines.
constexpr std::size_t kMostLinesAligned = 200'000;

/// The first `most` lines of a file's `bytes`.
std::vector<std::string_view> firstLines(std::string_view bytes, files::LineEnd lineEnd, std::size_t most) {
    std::vector<std::string_view> lines;
    // The step runs after the push, so `back()` exists, and a line begun before the end holds at
    // least one byte, so `start` advances.
    for (std::size_t start = 0; start < bytes.size() && lines.size() < most; start += lines.back().size())
        lines.push_back(textLineAt(bytes, start, lineEnd));
    return lines;
}

std::vector<std::string> shownLines(const std::vector<std::string_view>& lines, files::LineEnd lineEnd, bool showEnds,
                                    const TextCodec& codec) {
    std::vector<std::string> shown;
    shown.reserve(lines.size());
    for (std::string_view line : lines) {
        const std::size_t endLength = lineEndLength(line, lineEnd);
        std::string_view text = line.substr(0, line.size() - endLength);
        // The cut counts bytes, so it can split a character; in UTF-8 the bytes left of it then
        // show as \xNN.
        std::string shownText = visibleText(text.substr(0, kLongestShownLine), codec);
        if (text.size() > kLongestShownLine)
            shownText += "…";
        if (showEnds)
            shownText += lineEndSign(line.substr(line.size() - endLength));
        shown.push_back(std::move(shownText));
    }
    return shown;
}

} // namespace

TextComparison compareTexts(std::string_view beforeBytes, std::string_view afterBytes, files::LineEnd lineEnd,
                            const TextCodec& codec) {
    const auto before = firstLines(beforeBytes, lineEnd, kMostLinesAligned + 1);
    const auto after = firstLines(afterBytes, lineEnd, kMostLinesAligned + 1);
    const bool showEnds = lineEndsChange(beforeBytes, lineEnd);
    TextComparison comparison;
    comparison.before = shownLines(before, lineEnd, showEnds, codec);
    comparison.after = shownLines(after, lineEnd, showEnds, codec);
    // A side of 200,001 or more lines was read as 200,001: its last entry becomes the ellipsis,
    // and the run counts still equal the vector sizes. A shorter side keeps its last line.
    if (before.size() > kMostLinesAligned || after.size() > kMostLinesAligned) {
        for (auto* side : {&comparison.before, &comparison.after}) {
            if (side->size() > kMostLinesAligned)
                side->back() = "…";
        }
        comparison.runs = {{DiffRun::Kind::Removed, before.size()}, {DiffRun::Kind::Added, after.size()}};
        return comparison;
    }
    comparison.runs = diffLines(before, after);
    return comparison;
}

} // namespace text
