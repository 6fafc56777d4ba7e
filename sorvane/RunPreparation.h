#pragma once

#include "BlockRewrite.h"
#include "ListSettings.h"
#include "RunSink.h"

#include "store/Store.h"
#include "store/TemporaryNames.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvane {

inline constexpr std::string_view kMessageTitle = "メッセージ";
inline constexpr std::string_view kNoCodesMessage = "更新開始コードもしくは更新終了コードが入力されていません。";
inline constexpr std::string_view kNoFilesMessage = "更新対象ファイルがありません";

/// The markers and content lines of `settings` in code page 932, or nothing when the run must
/// refuse (no codes, a missing content file, content that code page 932 cannot hold); the
/// refusal has then been told to `sink`.
std::optional<Blocks> blocksOfList(const ListSettings& settings, RunSink& sink);

/// The pages of the list's folders in the order a run takes them, gathered through the store's
/// work table. Folders that could not be used are added to `problems`. Leftover temporary files
/// of `leftoversOf` are removed on the way; a look that must change nothing passes none.
std::vector<std::string> collectPages(store::Store& store, const ListSettings& settings,
                                      const store::TemporaryNames* leftoversOf, std::vector<FileProblem>& problems);

/// Where no page was collected, tells the sink so, with the folders' `problems`, and gives true:
/// the run ends there.
bool refusedForNoPages(const std::vector<std::string>& pages, const std::vector<FileProblem>& problems, RunSink& sink);

} // namespace sorvane
