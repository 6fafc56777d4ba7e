#pragma once

#include "ContentFile.h"
#include "ListCatalog.h"

#include "files/FileError.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvane {

/// What picking a list puts into the main window's fields.
struct LoadedList {
    std::string extension;
    std::string startCode;
    std::string endCode;
    std::string contentPath;
    ContentLoad content;
    std::vector<FolderRow> folderRows;
    text::PageEncoding undeclaredEncoding = text::PageEncoding::Cp932;
};

/// Loads the first list named `name` as a pick in the main window does; nothing when no list
/// has that name.
std::optional<LoadedList> loadList(ListCatalog& catalog, const std::string& name);

} // namespace sorvane
