#pragma once

#include "Store.h"

#include <cstddef>

namespace store {

/// How many runs the history of `store`'s program folder keeps (kDefaultRunsKept until set).
std::size_t runsToKeep(Store& store);

/// Remembers in `store` that the history keeps `runs` runs (at least one).
void setRunsToKeep(Store& store, std::size_t runs);

} // namespace store
