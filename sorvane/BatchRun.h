#pragma once

#include "ListCatalog.h"
#include "ListSettings.h"

#include <functional>
#include <string>
#include <vector>

namespace sorvane {

/// Runs one list of a batch, by its name and settings (a replacement run, or a dry run's look);
/// false where the list was refused.
using BatchListRunner = std::function<bool(const std::string& name, const ListSettings&)>;

/// Runs the lists `marked` of a batch in their order, each taken from the store as a list run
/// without a window takes it (see storedListSettings), so the batch window and the command line
/// run the same lists on the same settings. A list no longer stored is passed over. The caller
/// holds the program folder and keeps one history run for the whole batch. Gives whether any
/// list was refused.
bool runBatchLists(ListCatalog& catalog, const std::vector<std::string>& marked, const BatchListRunner& runList);

} // namespace sorvane
