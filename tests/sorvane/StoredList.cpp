/*
 * Keeps update lists in a store through the list catalog. The overloads build on one another: name
 * and folders become a ListToStore, the program folder is opened as a store, and the list is
 * written there.
 */
#include "StoredList.h"

#include "sorvane/ListCatalog.h"
#include "sorvane/ListSettings.h"

void storeList(store::Store& store, const ListToStore& list) {
    sorvane::ListCatalog catalog(store);
    catalog.addList(list.name);
    catalog.saveStartCode(list.name, list.startCode);
    catalog.saveEndCode(list.name, list.endCode);
    if (list.contentFile)
        catalog.saveContentPath(list.name, *list.contentFile);
    for (const std::string& folder : list.folders)
        catalog.addFolder(list.name, folder, std::string(sorvane::kWithSubFolders));
}

void storeList(const files::ProgramFolder& programFolder, const ListToStore& list) {
    store::initializeStore(programFolder);
    auto opened = store::Store::open(programFolder);
    // std::get throws std::bad_variant_access when the store could not be opened, which ends the
    // test's setup there.
    storeList(std::get<store::Store>(opened), list);
}

void storeList(const files::ProgramFolder& programFolder, const std::string& name,
               const std::vector<std::string>& folders, const std::optional<std::string>& contentFile) {
    storeList(programFolder, ListToStore{name, "<!-- start -->", "<!-- end -->", contentFile, folders});
}
