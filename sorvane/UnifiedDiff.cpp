#include "UnifiedDiff.h"

#include "TerminalText.h"

#include "text/LineDiff.h"
#include "text/TextLines.h"
#include "text/VisibleText.h"

#include <algorithm>

namespace sorvane {

namespace {

constexpr std::size_t kContext = 3;
/// Pages of more lines than this are not aligned: their list of lines alone would take memory
/// in proportion to the page.
constexpr std::size_t kMostLinesAligned = 1'000'000;

/// Writes the lines of one page in their diff form.
class DiffLines {
public:
    DiffLines(std::ostream& out, const RewrittenPage& page)
        : out_(out), lineEnd_(page.lineEnd()), showEnds_(text::lineEndsChange(page.before(), page.lineEnd())),
          codec_(page.codec()) {}

    void write(char sign, std::string_view line) {
        const std::size_t endLength = text::lineEndLength(line, lineEnd_);
        out_ << sign;
        text::writeVisibleText(out_, line.substr(0, line.size() - endLength), codec_);
        if (showEnds_)
            out_ << text::lineEndSign(line.substr(line.size() - endLength));
        out_ << '\n';
        if (endLength == 0)
            out_ << "\\ No newline at end of file\n";
    }

private:
    std::ostream& out_;
    files::LineEnd lineEnd_;
    bool showEnds_;
    const text::TextCodec& codec_;
};

void writeHunkHeader(std::ostream& out, std::size_t beforeStart, std::size_t beforeCount, std::size_t afterStart,
                     std::size_t afterCount) {
    // Counted from 1; an empty side names the line before it.
    out << "@@ -" << (beforeCount == 0 ? beforeStart : beforeStart + 1) << ',' << beforeCount << " +"
        << (afterCount == 0 ? afterStart : afterStart + 1) << ',' << afterCount << " @@\n";
}

std::size_t countLines(std::string_view bytes, files::LineEnd lineEnd) {
    std::size_t count = 0;
    for (std::size_t start = 0; start < bytes.size(); ++count)
        start += text::textLineAt(bytes, start, lineEnd).size();
    return count;
}

/// The whole page removed and added, a line at a time.
void writeWholePage(std::ostream& out, DiffLines& lines, const RewrittenPage& page) {
    const std::size_t beforeCount = countLines(page.before(), page.lineEnd());
    const std::size_t afterCount = countLines(page.after(), page.lineEnd());
    writeHunkHeader(out, 0, beforeCount, 0, afterCount);
    for (auto [sign, bytes] : {std::pair{'-', page.before()}, std::pair{'+', page.after()}}) {
        for (std::size_t start = 0; start < bytes.size();) {
            std::string_view line = text::textLineAt(bytes, start, page.lineEnd());
            lines.write(sign, line);
            start += line.size();
        }
    }
}

/// One line of the diff: the index of its line on each side.
struct Step {
    text::DiffRun::Kind kind;
    std::size_t before;
    std::size_t after;
};

void writeHunks(std::ostream& out, DiffLines& lines, const std::vector<std::string_view>& before,
                const std::vector<std::string_view>& after) {
    std::vector<Step> steps;
    std::size_t b = 0;
    std::size_t a = 0;
    for (const text::DiffRun& run : text::diffLines(before, after)) {
        for (std::size_t i = 0; i < run.count; ++i) {
            steps.push_back({run.kind, b, a});
            if (run.kind != text::DiffRun::Kind::Added)
                ++b;
            if (run.kind != text::DiffRun::Kind::Removed)
                ++a;
        }
    }
    const auto isChange = [&](std::size_t i) { return steps[i].kind != text::DiffRun::Kind::Same; };
    for (std::size_t i = 0; i < steps.size();) {
        if (!isChange(i)) {
            ++i;
            continue;
        }
        // A hunk: the changes from here on whose gaps of unchanged lines leave room for less than
        // the context on both sides, with the context around them.
        const std::size_t first = i >= kContext ? i - kContext : 0;
        std::size_t lastChange = i;
        for (std::size_t j = i + 1; j < steps.size() && j <= lastChange + 2 * kContext + 1; ++j) {
            if (isChange(j))
                lastChange = j;
        }
        const std::size_t end = std::min(steps.size(), lastChange + 1 + kContext);
        std::size_t beforeCount = 0;
        std::size_t afterCount = 0;
        for (std::size_t j = first; j < end; ++j) {
            beforeCount += steps[j].kind != text::DiffRun::Kind::Added;
            afterCount += steps[j].kind != text::DiffRun::Kind::Removed;
        }
        writeHunkHeader(out, steps[first].before, beforeCount, steps[first].after, afterCount);
        for (std::size_t j = first; j < end; ++j) {
            switch (steps[j].kind) {
            case text::DiffRun::Kind::Same:
                lines.write(' ', before[steps[j].before]);
                break;
            case text::DiffRun::Kind::Removed:
                lines.write('-', before[steps[j].before]);
                break;
            case text::DiffRun::Kind::Added:
                lines.write('+', after[steps[j].after]);
                break;
            }
        }
        i = end;
    }
}

} // namespace

void writeUnifiedDiff(std::ostream& out, const RewrittenPage& page) {
    const std::string path = escapedForTerminal(page.path());
    out << "--- " << path << "\n+++ " << path << "\n";
    DiffLines lines(out, page);
    if (countLines(page.before(), page.lineEnd()) + countLines(page.after(), page.lineEnd()) > kMostLinesAligned) {
        writeWholePage(out, lines, page);
        return;
    }
    writeHunks(out, lines, text::textLines(page.before(), page.lineEnd()),
               text::textLines(page.after(), page.lineEnd()));
}

} // namespace sorvane
