#include "NumberedPreview.h"

#include "files/FileBytes.h"
#include "files/LineReader.h"
#include "files/PinnedFile.h"
#include "text/EncodingDeclaration.h"
#include "text/PageCodecs.h"
#include "text/TextCodec.h"

namespace tekmiro {

std::variant<std::string, files::FileError> numberedPreview(const std::string& path, const std::string& root) {
    // Opened as an update opens it: a link, whose file may lie anywhere, shows nothing of it.
    files::FolderOpener folders(root.empty() ? std::vector<std::string>() : std::vector<std::string>{root});
    auto opened = files::openPinned(path, folders);
    if (auto* error = std::get_if<files::FileError>(&opened))
        return *error;
    auto& [pinned, file] = std::get<files::OpenedPinnedFile>(opened);
    auto reader = files::LineReader::adopt(std::move(file), path, pinned.status);

    text::EncodingSign sign;
    {
        auto whole = files::FileBytes::of(reader.fd(), path);
        if (auto* error = std::get_if<files::FileError>(&whole))
            return *error;
        sign = text::decidePageEncoding(std::get<files::FileBytes>(whole).bytes(), text::PageEncoding::Cp932);
    }
    // A page in an encoding that is not written shows as code page 932, as every page did before.
    const text::TextCodec& codec =
        text::codecFor(sign.kind == text::EncodingSign::Kind::Written ? sign.encoding : text::PageEncoding::Cp932);

    std::string preview;
    // Decoded text takes at most 1.5 times the bytes; the numbers add a little per line.
    if (reader.status().st_size > 0)
        preview.reserve(static_cast<std::size_t>(reader.status().st_size) * 3 / 2 + 64);
    // The byte order mark is no part of the first line; a page of the mark alone has no line.
    const std::string_view mark = reader.head().substr(0, sign.byteOrderMark);
    if (!mark.empty() && reader.status().st_size == static_cast<off_t>(mark.size()))
        return preview;
    std::string line;
    for (unsigned long number = 1; !reader.atEnd(); ++number) {
        reader.readLine(line);
        if (number == 1 && !mark.empty() && line.starts_with(mark))
            line.erase(0, mark.size());
        preview += std::to_string(number);
        preview += ":\u3000";
        preview += codec.decode(line);
        preview += '\n';
    }
    if (reader.error() != 0)
        return files::FileError{path, reader.error()};
    return preview;
}

} // namespace tekmiro
