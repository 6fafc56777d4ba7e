#pragma once

#include "StoreError.h"
#include "files/ProgramFolder.h"

#include <string>
#include <variant>

namespace store {

/// The store's password, kept in `data.ini` beside `data.mdb` (section [store], key password)
/// rather than in the program. Section and key are matched in any case, and a byte-order mark
/// before the first line is ignored, as other programs that edit such files write them. An
/// empty password counts as none.
std::variant<std::string, StoreOpenError> readStorePassword(const files::ProgramFolder& folder);

/// Writes a new `data.ini`, readable by its owner only, holding a fresh random key as a raw
/// SQLCipher key (`x'` and 64 hexadecimal digits and `'`), and gives that password. A password
/// in any other form, as stores made earlier or by hand hold, keeps SQLCipher's key derivation. The file is built under
/// a temporary name and renamed into place, so that a kill leaves either the file that was there or the whole new one.
/// It replaces any `data.ini` present: only for a folder without a store, whose `data.ini` holds no password. Throws
/// `StoreError` when it cannot.
std::string writeFreshStoreSettings(const files::ProgramFolder& folder);

} // namespace store
