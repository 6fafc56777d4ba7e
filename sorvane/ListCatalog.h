#pragma once

#include "ListSettings.h"

#include "store/Store.h"
#include "text/TextCodec.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvane {

/// An update list as the store holds it. Null codes and a Null extension read as empty text.
struct StoredList {
    std::string extension;
    std::string startCode;
    std::string endCode;
    std::optional<std::string> contentPath; ///< Null until a content file was chosen
};

/// The update lists, their folders and new batches in the store. Lists are addressed by name
/// alone: a statement on a name acts on every list of that name.
class ListCatalog {
public:
    explicit ListCatalog(store::Store& store) : store_(store) {}

    /// The names of all lists in the order they were made.
    std::vector<std::string> listNames();

    /// The first list named `name`, or nothing when there is none.
    std::optional<StoredList> list(const std::string& name);

    /// The folder rows of the list `name` as the folder grid shows them: one empty row when the
    /// list has no folders.
    std::vector<FolderRow> folderRows(const std::string& name);

    void saveExtension(const std::string& name, const std::string& extension);
    void saveStartCode(const std::string& name, const std::string& code);
    void saveEndCode(const std::string& name, const std::string& code);
    void saveContentPath(const std::string& name, const std::string& path);

    /// The encoding that the list `name` gives pages without a byte order mark or declaration:
    /// code page 932 until set.
    text::PageEncoding undeclaredEncoding(const std::string& name);
    void saveUndeclaredEncoding(const std::string& name, text::PageEncoding encoding);

    void addList(const std::string& name);
    /// Deletes the list, its folders and its encoding setting; batch memberships that name it stay.
    void deleteList(const std::string& name);

    void addFolder(const std::string& name, const std::string& path, const std::string& includeWord);
    /// Deletes every folder row of the list with this path, whatever its word.
    void deleteFolder(const std::string& name, const std::string& path);

private:
    store::Store& store_;
};

} // namespace sorvane
