#pragma once

#include "collect/PathList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvane {

/// What `earlierVisits` gives a page's first visit.
inline constexpr std::size_t kFirstVisit = SIZE_MAX;

/// For each of a run's pages, the place of the run's visit before it of the same page (the same
/// name in the same folder, however the folder was reached), or kFirstVisit. Overlapping folder
/// rows reach a page more than once, and each later visit must find what the earlier one made
/// of it.
std::vector<std::size_t> earlierVisits(const collect::PathList& pages);

} // namespace sorvane
