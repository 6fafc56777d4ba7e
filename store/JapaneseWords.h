#pragma once

#include "AccessError.h"
#include "FileError.h"
#include "StoreError.h"

#include <string>

namespace store {

// What the windows of both programs say in Japanese of the facts the store gives.

/// The cause of a failed file operation (a system error number, or kFileSwapped).
std::string describeErrorInJapanese(int error);

/// Why the store could not be opened, in one or two sentences.
std::string describeInJapanese(const StoreOpenError& error);

/// Why an Access file could not be brought over, in one or two sentences.
std::string describeInJapanese(const AccessError& error);

} // namespace store
