#pragma once

#include "store/Store.h"

#include <ostream>
#include <string>
#include <vector>

namespace sorvane {

/// `--list-encoding NAME [ENCODING]`: prints the encoding that the list NAME gives pages without a
/// byte order mark or declaration, or sets it (cp932, utf-8 or euc-jp); gives the exit status.
int listEncodingCommand(store::Store& store, const std::vector<std::string>& words, std::ostream& out,
                        std::ostream& err);

} // namespace sorvane
