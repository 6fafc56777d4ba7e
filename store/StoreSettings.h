#pragma once

#include "ProgramFolder.h"
#include "StoreError.h"

#include <optional>
#include <string>
#include <variant>

namespace store {

/// The store's password, kept in `data.ini` beside `data.mdb` (section [store], key password)
/// rather than in the program.
std::variant<std::string, StoreOpenError> readStorePassword(const ProgramFolder& folder);

/// Creates `data.ini` with the store's original password, readable by its owner only.
/// Gives false, with the error number in `error`, when it cannot; an existing file is kept.
bool createStoreSettings(const ProgramFolder& folder, int& error);

} // namespace store
