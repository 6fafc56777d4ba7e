#include "ContentFile.h"

#include "store/Cp932.h"
#include "store/LineReader.h"

#include <sys/stat.h>

namespace sorvane {

std::variant<std::optional<std::string>, store::FileError> loadContentFile(const std::string& path) {
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return std::optional<std::string>();
    auto opened = store::LineReader::open(path);
    if (auto* error = std::get_if<store::FileError>(&opened))
        return *error;
    auto& reader = std::get<store::LineReader>(opened);
    std::string text, line;
    while (!reader.atEnd()) {
        reader.readLine(line);
        text += store::Cp932::table().decode(line);
        text += '\r';
    }
    if (reader.error() != 0)
        return store::FileError{path, reader.error()};
    return std::optional<std::string>(std::move(text));
}

} // namespace sorvane
