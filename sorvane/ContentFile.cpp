#include "ContentFile.h"

#include "store/Cp932.h"
#include "store/LineReader.h"

#include <sys/stat.h>

namespace sorvane {

namespace {

/// Reads the content file at `path`. Nothing when no file exists there.
std::variant<std::optional<ContentText>, store::FileError> loadContentFile(const std::string& path) {
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return std::optional<ContentText>();
    auto opened = store::LineReader::open(path);
    if (auto* error = std::get_if<store::FileError>(&opened))
        return *error;
    auto& reader = std::get<store::LineReader>(opened);
    ContentText content;
    std::string line;
    for (long number = 1; !reader.atEnd(); ++number) {
        reader.readLine(line);
        if (!content.foreignByte) {
            if (auto at = store::Cp932::table().firstUndefined(line))
                content.foreignByte =
                    ForeignByte{path, static_cast<unsigned char>(line[*at]), number, static_cast<long>(*at) + 1};
        }
        content.text += store::Cp932::table().decode(line);
        content.text += '\r';
    }
    if (reader.error() != 0)
        return store::FileError{path, reader.error()};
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
    if (auto* error = std::get_if<store::FileError>(&read)) {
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
