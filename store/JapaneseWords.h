#pragma once

#include "StoreError.h"

#include <string>

namespace store {

// What the windows of both programs say in Japanese of the store.

/// Why the store could not be opened, in one or two sentences.
std::string describeInJapanese(const StoreOpenError& error);

} // namespace store
