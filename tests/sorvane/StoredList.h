#pragma once

#include "store/Store.h"

#include <optional>
#include <string>
#include <vector>

/// Keeps an update list in the store of `programFolder` (made where missing) as the main window
/// would: html files, the codes "<!-- start -->" and "<!-- end -->", each folder with its
/// sub-folders, and `contentFile` when given.
void storeList(const store::ProgramFolder& programFolder, const std::string& name,
               const std::vector<std::string>& folders, const std::optional<std::string>& contentFile);
