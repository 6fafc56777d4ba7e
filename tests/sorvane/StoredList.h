#pragma once

#include "store/Store.h"

#include <optional>
#include <string>
#include <vector>

/// An update list to keep in a store, as the main window keeps one (through the list catalog):
/// by default html files between "<!-- start -->" and "<!-- end -->".
struct ListToStore {
    std::string name;
    std::string startCode = "<!-- start -->";
    std::string endCode = "<!-- end -->";
    std::optional<std::string> contentFile;
    std::vector<std::string> folders; ///< each with its sub-folders
};

/// Keeps `list` in `store`.
void storeList(store::Store& store, const ListToStore& list);

/// Keeps `list` in the store of `programFolder`, which is made where missing.
void storeList(const files::ProgramFolder& programFolder, const ListToStore& list);

/// Keeps a list of the default codes over `folders` in the store of `programFolder`.
void storeList(const files::ProgramFolder& programFolder, const std::string& name,
               const std::vector<std::string>& folders, const std::optional<std::string>& contentFile);
