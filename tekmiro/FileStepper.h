#pragma once

#include "FileRewrite.h"
#include "MessageSink.h"
#include "RewriteSettings.h"
#include "UpdateHistory.h"

#include "files/ProgramFolder.h"
#include "files/ProgramFolderLock.h"
#include "store/Store.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tekmiro {

/// Where the stepping through the collected files stands.
enum class SteppingState {
    NoList,      ///< nothing collected yet
    EmptyList,   ///< the last collection found no file
    OnFile,      ///< a file is current
    PastEnd,     ///< moved on from the last file
    BeforeStart, ///< moved back from the first file
};

/// Collects the pages below a root folder into the work table and steps through them one at a
/// time, showing each with a numbered preview; Update rewrites the current page and moves on.
///
/// The pages are read from the work table once, when collected, and the position among them is
/// kept here, so the store stays free for any query while they are stepped through. Every
/// outcome a user can meet goes to the sink as a message; a step with no current file reads and
/// writes nothing.
class FileStepper {
public:
    FileStepper(store::Store& store, const files::ProgramFolder& programFolder, MessageSink& sink);

    /// Execute: collects every "*.html" file below `rootFolder` (a path ending in "/", used as
    /// it is), passing over symbolic links, and shows the first one.
    void execute(const std::string& rootFolder);

    /// How many symbolic links to "*.html" files the last Execute passed over; already known
    /// when the sink is told that the files were collected.
    std::size_t linksPassedOver() const { return linksPassedOver_; }

    /// How many pages the last Execute collected; known, like the links, when the sink is told.
    std::size_t pagesCollected() const { return pagesCollected_; }

    /// Skip: shows the next file.
    void skip();

    /// Back: shows the previous file.
    void back();

    /// Update: rewrites the current file by `settings` and shows the next file. When the file
    /// cannot be rewritten, it stays as it was and stays current. With `shownBefore`, the update
    /// of a preview: refused unless the file still holds exactly those bytes.
    void update(const RewriteSettings& settings, std::optional<std::string_view> shownBefore = std::nullopt);

    /// Confirm: what Update would write over the current file by `settings`, made in memory; nothing
    /// when there is no current file or the update would be refused (the sink was told why).
    std::optional<RewritePreview> previewUpdate(const RewriteSettings& settings);

    /// 元に戻す: puts back the page that the last Update not yet taken back wrote, and shows that
    /// page again. A page changed since that Update is named and left as it is. The caller holds
    /// the program folder.
    /// True when the page was put back.
    bool undoLastUpdate(const files::ProgramFolderLock& held);

    /// Whether an Update made since the program started is still to be taken back.
    bool canUndo() const { return updates_.canUndo(); }

    /// The page that 元に戻す would put back; only while `canUndo`.
    std::string pageToUndo() const { return updates_.lastPage(); }

    SteppingState state() const;

    /// The path of the current file, or nothing when no file is current.
    std::optional<std::string> currentFile() const;

    /// The path on display: the file last shown, which stays on display past either end and
    /// after a collection that found nothing.
    const std::string& shownPath() const { return shownPath_; }

    /// The numbered preview of the file on display (see `numberedPreview`).
    const std::string& preview() const { return preview_; }

    const ScratchFiles& scratchFiles() const { return rewrite_.scratch(); }

private:
    /// Shows the current page.
    void renewal();

    /// Takes the program's own scratch files out of the collected files, should the program
    /// folder lie in the tree: rewriting the new-version scratch file through itself is no update.
    void passOverScratchFiles();

    /// How many runs, and how much room, the history keeps, as the store says now; nothing, said,
    /// when it cannot tell.
    std::optional<std::pair<std::size_t, std::optional<std::uint64_t>>> historyLimits();

    /// Tells why a move or an update cannot start; false when a file or an end is at hand.
    bool refusedWithoutList();

    /// Makes `page` current and shows it; where it is no longer among the collected files, the
    /// position stays where it was.
    void showAgain(const std::string& page);

    store::Store& store_;
    MessageSink& sink_;
    FileRewrite rewrite_;
    bool hasList_ = false;
    std::string rootFolder_;
    std::size_t linksPassedOver_ = 0;
    std::size_t pagesCollected_ = 0;
    /// The collected pages in the work table's order, and the current one's place among them:
    /// -1 before the first, pages_.size() past the last.
    std::vector<std::string> pages_;
    std::ptrdiff_t position_ = 0;
    UpdateHistory updates_;
    std::string shownPath_;
    std::string preview_;
};

} // namespace tekmiro
