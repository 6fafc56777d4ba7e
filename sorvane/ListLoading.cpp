#include "ListLoading.h"

#include "ContentFile.h"

namespace sorvane {

std::optional<LoadedList> loadList(ListCatalog& catalog, const std::string& name) {
    auto stored = catalog.list(name);
    if (!stored)
        return std::nullopt;
    LoadedList loaded;
    loaded.extension = stored->extension;
    loaded.startCode = stored->startCode;
    loaded.endCode = stored->endCode;
    if (!stored->contentPath) {
        loaded.content = ContentText{};
    } else {
        loaded.contentPath = *stored->contentPath;
        auto read = loadContentFile(loaded.contentPath);
        if (auto* error = std::get_if<store::FileError>(&read))
            loaded.contentError = *error;
        else
            loaded.content = std::get<std::optional<ContentText>>(read);
    }
    loaded.folderRows = catalog.folderRows(name);
    return loaded;
}

} // namespace sorvane
