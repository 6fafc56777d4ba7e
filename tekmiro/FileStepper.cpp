/*
 * Collects the .html pages under a root folder through the store's work table into a list in
 * memory, then walks a position over that list. The page at the position is previewed, updated or
 * passed by, and an update can be undone, which brings its page back. Stepping, updating and
 * previewing an update need a list that `execute` has filled; without one they only report that
 * there are no files. The position may rest one place outside either end of the list, and messages
 * and failures go to the sink.
 */
#include "FileStepper.h"

#include "NumberedPreview.h"

#include "collect/FileCollector.h"

#include "history/HistorySetting.h"

#include <sys/stat.h>

#include <algorithm>

namespace tekmiro {

FileStepper::FileStepper(store::Store& store, const files::ProgramFolder& programFolder, MessageSink& sink)
    : store_(store), sink_(sink), rewrite_(ScratchFiles::in(programFolder)), updates_(programFolder) {}

// An empty root folder changes nothing, so a list collected earlier stays in use.
void FileStepper::execute(const std::string& rootFolder) {
    if (rootFolder.empty()) {
        sink_.noRootFolder();
        return;
    }
    // The former list is given up here, and `hasList_` turns true again only once the store's work
    // is done, so a store failure leaves no half-filled list to step through.
    hasList_ = false;
    linksPassedOver_ = 0;
    pagesCollected_ = 0;
    pages_.clear();
    std::vector<collect::UnreadableFolder> unreadable;
    try {
        // The collection empties the work table first, in its own transaction. A link is not collected: its preview
        // would show, and its update refuse, a file that may lie anywhere, outside the root too.
        collect::Collection collection =
            collect::collectWithoutLinks(store_, {{rootFolder, true}}, collect::FilePattern("*.html"));
        unreadable = std::move(collection.unreadable);
        linksPassedOver_ = collection.linksPassedOver;
        // Must come before the names are read: the rows it deletes would otherwise enter `pages_`
        // and be offered for update.
        passOverScratchFiles();
        for (store::Cursor& rows = store_.OpenRecordset("SELECT 名称 FROM データ ORDER BY ID;"); !rows.Eof();
             rows.MoveNext())
            pages_.push_back(rows.text(0));
        pagesCollected_ = pages_.size();
    } catch (const store::StoreError& error) {
        sink_.storeFailed(error.what());
        return;
    }
    sink_.collected();
    // Unreadable folders are reported but do not end the run; the pages found elsewhere still form
    // the list.
    if (!unreadable.empty()) {
        std::vector<std::string> paths;
        for (const auto& folder : unreadable)
            paths.push_back(folder.path);
        sink_.foldersUnreadable(paths);
    }
    hasList_ = true;
    position_ = 0;
    rootFolder_ = rootFolder;
    rewrite_.keepWithin(rootFolder);
    if (pages_.empty()) {
        sink_.noFiles();
        return;
    }
    renewal();
}

// The position stops one past the last page: with 3 pages a skip from 2 gives 3, further skips
// stay at 3, and a single step back shows the last page again.
void FileStepper::skip() {
    if (refusedWithoutList())
        return;
    if (state() == SteppingState::PastEnd) { // already past the end: stay there
        sink_.finished();
        return;
    }
    ++position_;
    if (state() == SteppingState::PastEnd)
        sink_.finished();
    else
        renewal();
}

void FileStepper::back() {
    if (refusedWithoutList())
        return;
    if (state() == SteppingState::BeforeStart) { // already before the start: stay there
        sink_.finished();
        return;
    }
    --position_;
    if (state() == SteppingState::BeforeStart)
        sink_.finished();
    else
        renewal();
}

// A refusal at any stage leaves the position on the page, so the same update can be tried again;
// only a replaced page moves the stepping on.
void FileStepper::update(const RewriteSettings& settings, std::optional<std::string_view> shownBefore) {
    if (refusedWithoutList())
        return;
    auto current = currentFile();
    if (!current) {
        sink_.finished();
        return;
    }
    const auto limits = historyLimits();
    if (!limits)
        return;
    auto started = updates_.startUpdate(rootFolder_, limits->first, limits->second);
    if (auto* error = std::get_if<files::FileError>(&started)) {
        sink_.updateRefused({RewriteRefusal::Kind::HistoryUnwritable, {}, 0, error->path, error->error});
        return;
    }
    auto& history = std::get<history::HistoryRecorder>(started);
    if (auto refusal = rewrite_.rewrite(settings, *current, shownBefore, &history)) {
        sink_.updateRefused(*refusal);
        return;
    }
    // Reached only when the page was replaced, so a refused update is not given to `updates_` as
    // one to undo.
    history.finish();
    updates_.updated(history.number(), *current);
    ++position_;
    if (state() == SteppingState::PastEnd)
        sink_.finished();
    else
        renewal();
}

std::optional<RewritePreview> FileStepper::previewUpdate(const RewriteSettings& settings) {
    if (refusedWithoutList())
        return std::nullopt;
    auto current = currentFile();
    if (!current) {
        sink_.finished();
        return std::nullopt;
    }
    auto preview = rewrite_.preview(settings, *current);
    if (auto* refusal = std::get_if<RewriteRefusal>(&preview)) {
        sink_.updateRefused(*refusal);
        return std::nullopt;
    }
    return std::move(std::get<RewritePreview>(preview));
}

// The empty list is tested before the end, since position 0 of 0 pages would count as past it. The
// size is cast to a signed type because -1, the place before the start, would turn into a huge
// number in an unsigned comparison and also count as past the end.
SteppingState FileStepper::state() const {
    if (!hasList_)
        return SteppingState::NoList;
    if (pages_.empty())
        return SteppingState::EmptyList;
    if (position_ >= static_cast<std::ptrdiff_t>(pages_.size()))
        return SteppingState::PastEnd;
    if (position_ < 0)
        return SteppingState::BeforeStart;
    return SteppingState::OnFile;
}

std::optional<std::string> FileStepper::currentFile() const {
    if (state() != SteppingState::OnFile)
        return std::nullopt;
    return pages_[static_cast<std::size_t>(position_)];
}

// Needs a position on a page, which callers make sure of, as the index is not checked. A page that
// cannot be read stays the current one with an empty preview.
void FileStepper::renewal() {
    shownPath_ = pages_[static_cast<std::size_t>(position_)];
    preview_.clear();
    auto preview = numberedPreview(shownPath_, rootFolder_);
    if (auto* error = std::get_if<files::FileError>(&preview))
        sink_.fileUnreadable(error->path, error->error);
    else
        preview_ = std::move(std::get<std::string>(preview));
}

// Takes the rewrite's own scratch files out of the work table when they lie among the collected
// pages. Device and inode decide, so another file of the same name elsewhere stays in the list.
void FileStepper::passOverScratchFiles() {
    struct Own {
        std::string ending; ///< "/" and the file's name
        dev_t device;
        ino_t inode;
    };
    std::vector<Own> own;
    const ScratchFiles& scratch = rewrite_.scratch();
    for (const std::string* path : {&scratch.block1, &scratch.block2, &scratch.newVersion}) {
        struct stat status {};
        if (stat(path->c_str(), &status) == 0)
            own.push_back({path->substr(path->rfind('/')), status.st_dev, status.st_ino});
    }
    if (own.empty())
        return;
    std::vector<std::string> taken;
    for (store::Cursor& rows = store_.OpenRecordset("SELECT ID, 名称 FROM データ ;"); !rows.Eof(); rows.MoveNext()) {
        const std::string path = rows.text(1);
        for (const Own& file : own) {
            struct stat status {};
            // The name is compared first, so `stat` runs only for pages named like a scratch file.
            if (path.ends_with(file.ending) && stat(path.c_str(), &status) == 0 && status.st_dev == file.device &&
                status.st_ino == file.inode)
                taken.push_back(rows.text(0));
        }
    }
    // Deleted after the loop, so that the table does not change while the cursor is reading it.
    for (const std::string& id : taken)
        store_.Execute("DELETE FROM データ WHERE ID = ? ;", {id});
}

bool FileStepper::undoLastUpdate(const files::ProgramFolderLock& held) {
    if (!updates_.canUndo())
        return false;
    // Taken before the undo runs, so that the name does not depend on what the undo leaves in
    // `updates_`.
    const std::string page = updates_.lastPage();
    const auto limits = historyLimits();
    if (!limits)
        return false;
    auto undone = updates_.undoLast(held, limits->first, limits->second);
    if (auto* refusal = std::get_if<history::UndoRefusal>(&undone)) {
        sink_.undoRefused(*refusal);
        return false;
    }
    const auto& outcome = std::get<history::UndoOutcome>(undone);
    if (!outcome.failed.empty()) {
        sink_.pageNotRestored(outcome.failed.front());
        return false;
    }
    if (!outcome.changedSince.empty())
        sink_.changedSinceUpdate(page);
    showAgain(page);
    return outcome.restoredCount > 0;
}

// After an update of the page at 2 the position is 3; undoing it sets 2 again and reads the page
// afresh.
void FileStepper::showAgain(const std::string& page) {
    // Collected again since without the page, the position stays where it was.
    const auto found = std::find(pages_.begin(), pages_.end(), page);
    if (found == pages_.end())
        return;
    position_ = found - pages_.begin();
    renewal();
}

// An empty result means the failure has already been reported, so callers just return. The inner
// optional is handed on as it is and does not signal a failure.
std::optional<std::pair<std::size_t, std::optional<std::uint64_t>>> FileStepper::historyLimits() {
    try {
        return std::pair(history::runsToKeep(store_), history::sizeToKeep(store_));
    } catch (const store::StoreError& error) {
        sink_.storeFailed(error.what());
        return std::nullopt;
    }
}

// When this gives false the list has pages, but the position may still lie outside it, which
// callers check for themselves.
bool FileStepper::refusedWithoutList() {
    if (hasList_ && !pages_.empty())
        return false;
    sink_.noFiles();
    return true;
}

} // namespace tekmiro
