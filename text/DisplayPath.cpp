#include "DisplayPath.h"

#include "Cp932.h"

namespace text {

namespace {

bool isUtf8(std::string_view text) {
    // A byte that is not UTF-8 reads as a surrogate, which well-formed UTF-8 never holds.
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t ch = nextCodePoint(text, pos);
        if (ch >= 0xD800 && ch <= 0xDFFF)
            return false;
    }
    return true;
}

std::string displayComponent(std::string_view bytes) {
    const Cp932& codec = Cp932::table();
    if (isUtf8(bytes) || codec.firstUndefined(bytes))
        return std::string(bytes);
    return codec.decode(bytes);
}

} // namespace

std::string displayPath(std::string_view pathBytes) {
    // Components go one by one, since a folder made on Linux may hold a file copied from
    // Windows; no code page 932 trail byte is a "/", so the components are the same either way.
    std::string shown;
    shown.reserve(pathBytes.size() + pathBytes.size() / 2);
    for (std::size_t start = 0;;) {
        std::size_t slash = pathBytes.find('/', start);
        shown += displayComponent(pathBytes.substr(start, slash - start));
        if (slash == std::string_view::npos)
            return shown;
        shown += '/';
        start = slash + 1;
    }
}

} // namespace text
