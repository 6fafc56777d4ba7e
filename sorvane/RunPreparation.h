#pragma once

#include "ListSettings.h"
#include "RunPages.h"
#include "RunSink.h"

#include "collect/FileCollector.h"
#include "collect/PathList.h"
#include "files/TemporaryNames.h"
#include "store/Store.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvane {

inline constexpr std::string_view kMessageTitle = "メッセージ";
inline constexpr std::string_view kNoCodesMessage = "更新開始コードもしくは更新終了コードが入力されていません。";
inline constexpr std::string_view kNoFilesMessage = "更新対象ファイルがありません";

/// The pages of the list's folders in the order a run takes them, with their earlier visits, into
/// `pages` (finished once this returns), gathered through the store's work table, which is filled
/// while the walk goes on. Folders that could not be used are added to `problems`. Leftover
/// temporary files of `leftoversOf` are removed on the way; a look that must change nothing
/// passes none.
void collectPages(store::Store& store, const ListSettings& settings, const files::TemporaryNames* leftoversOf,
                  std::vector<FileProblem>& problems, RunPages& pages);

/// Walks the pages that `collectPages` gathers, in the same order, without touching the store;
/// each folder's pages are added to `pages` as soon as it is listed (not finished here): for a
/// run that reads the first pages, and fills the work table with them, while the walk goes on
/// (see WorkTableFilling).
void walkPages(const ListSettings& settings, const files::TemporaryNames* leftoversOf,
               std::vector<FileProblem>& problems, RunPages& pages);

/// The folders of the list's rows that a run reads pages from: each page is reached from the
/// one it lies under without following a link below it.
std::vector<std::string> readingRoots(const ListSettings& settings);

/// Where no page was collected, tells the sink so, with the folders' `problems`, and gives true:
/// the run ends there.
bool refusedForNoPages(const collect::PathList& pages, const std::vector<FileProblem>& problems, RunSink& sink);

} // namespace sorvane
