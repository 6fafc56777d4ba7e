#include "NumberedPreview.h"

#include "store/EncodingDeclaration.h"
#include "store/FileBytes.h"
#include "store/LineReader.h"
#include "store/PinnedFile.h"
#include "store/TextCodec.h"

namespace tekmiro {

std::variant<std::string, store::FileError> numberedPreview(const std::string& path, const std::string& root) {
    // Opened as an update opens it: a link, whose file may lie anywhere, shows nothing of it.
    store::FolderOpener folders(root.empty() ? std::vector<std::string>() : std::vector<std::string>{root});
    auto opened = store::openPinned(path, folders);
    if (auto* error = std::get_if<store::FileError>(&opened))
        return *error;
    auto& [pinned, file] = std::get<store::OpenedPinnedFile>(opened);
    auto reader = store::LineReader::adopt(std::move(file), path, pinned.status);

    store::EncodingSign sign;
    {
        auto whole = store::FileBytes::of(reader.fd(), path);
        if (auto* error = std::get_if<store::FileError>(&whole))
            return *error;
        sign = store::decidePageEncoding(std::get<store::FileBytes>(whole).bytes(), store::PageEncoding::Cp932);
    }
    // A page in an encoding that is not written shows as code page 932, as every page did before.
    const store::TextCodec& codec =
        store::codecFor(sign.kind == store::EncodingSign::Kind::Written ? sign.encoding : store::PageEncoding::Cp932);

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
        return store::FileError{path, reader.error()};
    return preview;
}

} // namespace tekmiro
