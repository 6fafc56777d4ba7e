#pragma once

#include "ListSettings.h"
#include "RunSink.h"

#include "store/ProgramFolder.h"
#include "store/ProgramFolderLock.h"
#include "store/Store.h"
#include "store/TemporaryNames.h"

namespace sorvane {

inline constexpr std::string_view kMessageTitle = "メッセージ";
inline constexpr std::string_view kNoCodesMessage = "更新開始コードもしくは更新終了コードが入力されていません。";
inline constexpr std::string_view kNoFilesMessage = "更新対象ファイルがありません";

/// The replacement run: collects the list's files and, in each, replaces the lines of every
/// block (a start-code line to the next end-code line) by the content lines.
class ReplacementRun {
public:
    /// The run works in `programFolder`, which the caller holds (`lock`) for the run's whole length.
    ReplacementRun(store::Store& store, const store::ProgramFolder& programFolder, const store::ProgramFolderLock& lock,
                   RunSink& sink);

    /// Runs the update for `settings`. True when every collected file has been handled (those
    /// that could not be are reported to the sink); false when the run refused with a message
    /// and changed no file.
    bool renewal(const ListSettings& settings);

private:
    store::Store& store_;
    const store::ProgramFolder& programFolder_;
    RunSink& sink_;
    store::TemporaryNames temporaryNames_;
};

} // namespace sorvane
