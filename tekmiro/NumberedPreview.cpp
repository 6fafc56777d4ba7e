#include "NumberedPreview.h"

#include "store/Cp932.h"
#include "store/LineReader.h"

namespace tekmiro {

std::variant<std::string, store::FileError> numberedPreview(const std::string& path) {
    auto opened = store::LineReader::open(path);
    if (auto* error = std::get_if<store::FileError>(&opened))
        return *error;
    auto& reader = std::get<store::LineReader>(opened);
    const store::Cp932& codec = store::Cp932::table();

    std::string preview;
    // Decoded text takes at most 1.5 times the bytes; the numbers add a little per line.
    if (reader.status().st_size > 0)
        preview.reserve(static_cast<std::size_t>(reader.status().st_size) * 3 / 2 + 64);
    std::string line;
    for (unsigned long number = 1; !reader.atEnd(); ++number) {
        reader.readLine(line);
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
