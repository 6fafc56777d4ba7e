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
    loaded.contentPath = stored->contentPath.value_or(std::string());
    loaded.content = loadListContent(stored->contentPath);
    loaded.folderRows = catalog.folderRows(name);
    loaded.undeclaredEncoding = catalog.undeclaredEncoding(name);
    return loaded;
}

} // namespace sorvane
