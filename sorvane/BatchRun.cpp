/*
 * Each list's settings are read just before its turn, and a refused list is remembered without
 * stopping the ones after it.
 */
#include "BatchRun.h"

#include "StoredListSettings.h"

namespace sorvane {

bool runBatchLists(ListCatalog& catalog, const std::vector<std::string>& marked, const BatchListRunner& runList) {
    bool refused = false;
    for (const std::string& name : marked) {
        auto settings = storedListSettings(catalog, name);
        if (settings && !runList(name, *settings))
            refused = true;
    }
    return refused;
}

} // namespace sorvane
