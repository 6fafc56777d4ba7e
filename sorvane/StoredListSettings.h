#pragma once

#include "ListCatalog.h"
#include "ListSettings.h"

#include <optional>
#include <string>

namespace sorvane {

/// The settings of the stored list `name` as a run takes them when no window shows them: its
/// content read from its file now. A content file that is missing or cannot be read leaves the
/// settings saying so, and the run refuses them, as it does in the main window. Nothing when no
/// list has that name.
std::optional<ListSettings> storedListSettings(ListCatalog& catalog, const std::string& name);

} // namespace sorvane
