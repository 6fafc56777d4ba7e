#pragma once

#include "ListSettings.h"

#include "store/Store.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvane {

/// An update list as the store holds it, read the way the main window reads it when the list
/// is picked. Null codes and a Null extension read as empty text.
struct StoredList {
    std::string extension;
    std::string startCode;
    std::string endCode;
    std::optional<std::string> contentPath; ///< Null until a content file was chosen
};

/// The first stored list named `name`, or nothing when there is none.
std::optional<StoredList> readStoredList(store::Store& store, const std::string& name);

/// The folder rows of the list `name` as the folder grid shows them: one empty row when the
/// list has no folders.
std::vector<FolderRow> readFolderRows(store::Store& store, const std::string& name);

} // namespace sorvane
