#include "UnifiedDiffApplying.h"

#include "text/Cp932.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

/// The page's lines with their ends, split on its own terms: CR or CR LF end a line unless the
/// page has no CR, when LF does.
std::vector<std::string> splitPage(const std::string& page) {
    const char end = page.find('\r') != std::string::npos || page.find('\n') == std::string::npos ? '\r' : '\n';
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < page.size(); ++i) {
        line += page[i];
        if (page[i] != end)
            continue;
        if (end == '\r' && i + 1 < page.size() && page[i + 1] == '\n')
            line += page[++i];
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

/// The bytes a shown line stands for: escapes and signs back to their bytes, the rest encoded.
std::string bytesOf(const std::string& shown) {
    std::string bytes;
    std::string text;
    auto flush = [&] {
        auto encoded = text::Cp932::table().encode(text);
        EXPECT_FALSE(encoded.unencodable) << shown;
        bytes += encoded.bytes;
        text.clear();
    };
    for (std::size_t i = 0; i < shown.size();) {
        if (shown.compare(i, 2, "\\x") == 0 && i + 4 <= shown.size()) {
            flush();
            bytes += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
            i += 4;
        } else if (shown.compare(i, 3, "␍") == 0) {
            flush();
            bytes += '\r';
            i += 3;
        } else if (shown.compare(i, 3, "␊") == 0) {
            flush();
            bytes += '\n';
            i += 3;
        } else {
            text += shown[i++];
        }
    }
    flush();
    return bytes;
}

} // namespace

std::string applyUnifiedDiff(const std::string& original, const std::string& diff) {
    const std::vector<std::string> lines = splitPage(original);
    const bool crPage = original.find('\r') != std::string::npos || original.find('\n') == std::string::npos;
    const std::string defaultEnd = crPage ? "\r\n" : "\n";
    std::vector<std::string> diffLines;
    std::istringstream in(diff);
    for (std::string line; std::getline(in, line);)
        diffLines.push_back(line);
    // Line ends are shown on every line of a page or on none; shown, they are ␍␊ or ␍.
    bool endsShown = false;
    for (const std::string& line : diffLines) {
        if (crPage && !line.empty() && (line[0] == '-' || line[0] == '+' || line[0] == ' ') && line.ends_with("␍"))
            endsShown = true;
    }

    std::string result;
    std::size_t next = 0; // the next line of the original not yet taken
    for (std::size_t i = 0; i < diffLines.size(); ++i) {
        const std::string& line = diffLines[i];
        if (line.starts_with("---") || line.starts_with("+++"))
            continue;
        if (line.starts_with("@@ -")) {
            const std::size_t start = std::stoul(line.substr(4));
            const std::size_t count = std::stoul(line.substr(line.find(',') + 1));
            const std::size_t first = count == 0 ? start : start - 1;
            EXPECT_LE(next, first) << line;
            for (; next < first && next < lines.size(); ++next)
                result += lines[next];
            continue;
        }
        if (line.starts_with("\\"))
            continue;
        const bool noEnd = i + 1 < diffLines.size() && diffLines[i + 1] == "\\ No newline at end of file";
        std::string bytes = bytesOf(line.substr(1));
        if (!endsShown && !noEnd)
            bytes += defaultEnd;
        if (line[0] == '+') {
            result += bytes;
            continue;
        }
        // A kept or removed line must be the page's, decoding alike where its bytes differ (a
        // character with two codes).
        EXPECT_LT(next, lines.size()) << line;
        if (next >= lines.size())
            break;
        if (bytes != lines[next]) {
            EXPECT_EQ(text::Cp932::table().decode(bytes), text::Cp932::table().decode(lines[next])) << line;
        }
        if (line[0] == ' ')
            result += lines[next];
        ++next;
    }
    for (; next < lines.size(); ++next)
        result += lines[next];
    return result;
}
