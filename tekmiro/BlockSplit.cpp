/*
 * Turns the text of a block box into lines and writes finished lines to a file; the rewrite puts
 * each line into the page's encoding between the two steps.
 */
#include "BlockSplit.h"

#include "files/LineWriter.h"
#include "text/Cp932.h"

#include <variant>

namespace tekmiro {

std::vector<std::string> splitBlock(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\r') {
            ++i;
            continue;
        }
        // For "a", CR, CR, LF, "b" the first CR gives "a"; the second, left in place, gives an
        // empty line and takes the LF with it; "b" follows as the last line.
        lines.emplace_back(text.substr(start, i - start));
        ++i;
        // The skipped character may take several bytes; a CR after a CR is a break of its own.
        if (i < text.size() && text[i] != '\r')
            text::nextCodePoint(text, i);
        start = i;
    }
    lines.emplace_back(text.substr(start));
    return lines;
}

std::optional<files::FileError> writeBlockFile(const std::string& path, const std::vector<std::string>& lines) {
    auto created = files::LineWriter::create(path);
    if (auto* error = std::get_if<files::FileError>(&created))
        return *error;
    auto& writer = std::get<files::LineWriter>(created);
    for (const std::string& line : lines)
        writer.writeLine(line);
    return writer.close();
}

} // namespace tekmiro
