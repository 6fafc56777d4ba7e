/*
 * Turns a list's content file into the text of the content box. The file is gone through twice:
 * once whole to settle its encoding, then line by line to decode it, note the first undefined byte
 * and end each line with a CR. loadListContent sorts the outcome into text, a read error, or a
 * missing file with empty text.
 */
#include "ContentFile.h"

#include "files/LineReader.h"
#include "text/PageCodecs.h"
#include "text/Utf8Text.h"

#include <sys/stat.h>

namespace sorvane {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

/// UTF-8 for a file that says so by its mark or shows it by its bytes, else code page 932.
text::PageEncoding contentEncoding(files::LineReader& reader) {
    if (reader.head().starts_with(kUtf8Mark))
        return text::PageEncoding::Utf8;
    // Plain ASCII scans as well-formed but shows no character above 0x7F, so it falls to code page
    // 932.
    text::Utf8Scan scan;
    reader.readWhole([&scan](std::string_view piece) {
        scan.feed(piece);
        return true;
    });
    return scan.wellFormed() && scan.sawNonAscii() ? text::PageEncoding::Utf8 : text::PageEncoding::Cp932;
}

/// Reads the content file at `path`. Nothing when no file exists there.
std::variant<std::optional<ContentText>, files::FileError> loadContentFile(const std::string& path) {
    // A directory, or a path that stat cannot look at, counts as no file and so ends up as
    // missing, not as an error.
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return std::optional<ContentText>();
    auto opened = files::LineReader::open(path);
    if (auto* error = std::get_if<files::FileError>(&opened))
        return *error;
    auto& reader = std::get<files::LineReader>(opened);
    ContentText content;
    content.encoding = contentEncoding(reader);
    const text::TextCodec& codec = text::codecFor(content.encoding);
    long number = 1;
    if (reader.head().starts_with(kUtf8Mark)) {
        bool lineEnded = false;
        reader.skipBytes(kUtf8Mark.size(), lineEnded);
        if (lineEnded) {
            content.text += '\r';
            ++number;
        }
    }
    std::string line;
    for (; !reader.atEnd(); ++number) {
        reader.readLine(line);
        if (!content.foreignByte) {
            // Only the first such byte is kept; an offset of 0 in the line becomes column 1.
            if (auto at = codec.firstUndefined(line))
                content.foreignByte =
                    ForeignByte{path, static_cast<unsigned char>(line[*at]), number, static_cast<long>(*at) + 1};
        }
        content.text += codec.decode(line);
        content.text += '\r';
    }
    // A read that fails midway drops the text gathered so far, so half a file never reaches the
    // box.
    if (reader.error() != 0)
        return files::FileError{path, reader.error()};
    return std::optional<ContentText>(std::move(content));
}

} // namespace

ContentLoad loadListContent(const std::optional<std::string>& path) {
    ContentLoad load;
    if (!path || path->empty()) {
        load.content = ContentText{};
        return load;
    }
    auto read = loadContentFile(*path);
    if (auto* error = std::get_if<files::FileError>(&read)) {
        load.error = *error;
    } else if (auto& content = std::get<std::optional<ContentText>>(read)) {
        load.content = std::move(content);
    } else {
        load.content = ContentText{};
        load.missing = *path;
    }
    return load;
}

} // namespace sorvane
