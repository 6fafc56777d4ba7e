#include "StoredListSettings.h"

#include "ListLoading.h"

namespace sorvane {

std::optional<ListSettings> storedListSettings(ListCatalog& catalog, const std::string& name) {
    auto loaded = loadList(catalog, name);
    if (!loaded)
        return std::nullopt;
    ListSettings settings;
    settings.startCode = loaded->startCode;
    settings.endCode = loaded->endCode;
    settings.extension = loaded->extension;
    settings.folderRows = loaded->folderRows;
    settings.undeclaredEncoding = loaded->undeclaredEncoding;
    const ContentLoad& content = loaded->content;
    if (content.error) {
        settings.unreadableContentFile = content.error;
        return settings;
    }
    settings.content = content.content->text;
    settings.contentForeignByte = content.content->foreignByte;
    settings.missingContentFile = content.missing;
    if (!loaded->contentPath.empty() && !content.missing)
        settings.contentEncoding = content.content->encoding;
    return settings;
}

} // namespace sorvane
