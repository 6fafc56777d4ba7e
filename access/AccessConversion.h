#pragma once

#include "AccessImport.h"

#include <string>
#include <variant>
#include <vector>

namespace accessdb {

/// The name under which a converted Access `data.mdb` is kept.
inline constexpr std::string_view kKeptAccessFileName = "data.mdb.access";

/// What converting the program folder's Access `data.mdb` did.
struct AccessConversion {
    std::string keptAs; ///< where the Access file is now
    AccessImportSummary summary;
};

/// Replaces the program folder's `data.mdb`, an Access file of the earlier programs (`rows` read
/// from it), with a new store holding its lists, folders and batches. The Access file is kept,
/// unchanged, as `data.mdb.access`, or, when that name is taken, `data.mdb.access.2`, `.3`, ...:
/// no file is overwritten. On failure the folder is left as it was, `data.mdb` the Access file.
std::variant<AccessConversion, AccessError> convertAccessStore(const AccessStoreRows& rows,
                                                               const files::ProgramFolder& folder,
                                                               const std::vector<PrefixMapping>& mappings);

} // namespace accessdb
