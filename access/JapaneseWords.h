#pragma once

#include "AccessError.h"

#include <string>

namespace accessdb {

// What the windows of both programs say in Japanese of the import of an Access file.

/// Why an Access file could not be brought over, in one or two sentences.
std::string describeInJapanese(const AccessError& error);

} // namespace accessdb
