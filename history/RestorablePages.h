#pragma once

#include "RunHistory.h"

#include <string>
#include <vector>

namespace history {

/// The pages that taking `run` back would put back now: each page, named once, whose content is
/// still what the run last gave it. Pages changed or removed since are left out, as the undo
/// leaves them alone.
std::vector<std::string> restorablePages(const HistoryRun& run);

} // namespace history
