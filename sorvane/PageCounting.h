#pragma once

#include "RunCounts.h"
#include "RunSink.h"

#include "collect/PathList.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sorvane {

/// Counts a run's pages once each, however often overlapping folders made it visit one: the
/// first `reached` visits of `pages` (`earlier` as `earlierVisits` gives it) were looked at; a page
/// is updated when any visit of it was `replaced`, named when a problem of `pageProblems` names it
/// and no visit updated it, and left untouched otherwise. Counting what is left over keeps the
/// untouched pages right whatever made the run leave them alone.
RunCounts countPages(const collect::PathList& pages, const std::vector<std::size_t>& earlier, std::size_t reached,
                     const std::function<bool(std::size_t)>& replaced, const std::vector<FileProblem>& pageProblems);

} // namespace sorvane
