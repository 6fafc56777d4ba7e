/*
 * Opens pages by descriptor, plans them and writes their new content into replacements, leaving it
 * to the caller to put these in place. `read` takes a page through `open`, `planPage`,
 * `rewriteBlocks` and `keepOld`, and stops at the first step that fails or finds nothing to do. An
 * outcome without problem, replacement or `inPlace` means that the page stays as it is.
 * `openAhead` fills a store of opened pages that `open` draws on without locking, so both belong
 * to one thread.
 */
#include "PageReading.h"

#include "PagePlan.h"

#include "files/InPlaceUpdate.h"
#include "files/ReadingFromDisk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace sorvane {

namespace {

constexpr std::string_view kScratchNames[] = {"dam.dat", "dum.dat"};

} // namespace

PageReading::PageReading(const ListBlocks& blocks, const files::ProgramFolder& programFolder,
                         files::TemporaryNames& names, history::HistoryRecorder* history,
                         const std::vector<std::string>& roots)
    : blocks_(blocks), names_(names), history_(history), folders_(roots) {
    // Scratch files are known by device and inode, not by name, so a page path that reaches one by
    // another spelling or a hard link is recognised too. One that does not exist at this point is
    // not recorded.
    for (auto name : kScratchNames) {
        struct stat status {};
        if (stat(programFolder.file(name).c_str(), &status) == 0)
            scratchFiles_.push_back({status.st_dev, status.st_ino});
    }
}

void PageReading::openAhead(const std::vector<std::string>& paths) {
    // Pages left from the last call are closed before new ones are opened, so that two turns'
    // descriptors are not held together.
    openedAhead_.clear();
    for (const std::string& path : paths) {
        auto opened = files::openPinned(path, folders_);
        if (auto* page = std::get_if<files::OpenedPinnedFile>(&opened)) {
            files::readBeginningAhead(page->file.fd());
            openedAhead_.push_back(std::move(*page));
        } else if (int error = std::get<files::FileError>(opened).error; error == EMFILE || error == ENFILE) {
            // No descriptors to spare: the pages are opened in their turn, as they would be without.
            openedAhead_.clear();
            return;
        }
    }
}

std::variant<files::OpenedPinnedFile, files::FileError> PageReading::openPinned(const std::string& path) {
    auto ahead = std::find_if(openedAhead_.begin(), openedAhead_.end(),
                              [&path](const files::OpenedPinnedFile& page) { return page.pinned.path == path; });
    if (ahead == openedAhead_.end())
        return files::openPinned(path, folders_);
    // Moved out first, since the erase destroys the element. Each opening is handed out once: its
    // descriptor goes to a single reader.
    files::OpenedPinnedFile page = std::move(*ahead);
    openedAhead_.erase(ahead);
    return page;
}

std::optional<OpenedPage> PageReading::open(const std::string& path, std::optional<FileProblem>& problem) {
    auto opened = openPinned(path);
    if (auto* error = std::get_if<files::FileError>(&opened)) {
        // ELOOP is how the system reports a link met where none may be followed.
        auto kind = error->error == ELOOP ? FileProblem::Kind::LinkNotFollowed : FileProblem::Kind::FileUnreadable;
        problem.emplace(kind, path, error->error);
        return std::nullopt;
    }
    auto& [pinned, file] = std::get<files::OpenedPinnedFile>(opened);
    FileIdentity identity{pinned.status.st_dev, pinned.status.st_ino};
    // A scratch file gives nothing and sets no problem, so `read` passes over it silently.
    for (const FileIdentity& scratch : scratchFiles_) {
        if (scratch == identity)
            return std::nullopt;
    }
    // The status is still read from `pinned` here; it may be moved from only afterwards.
    auto reader = files::LineReader::adopt(std::move(file), path, pinned.status);
    return OpenedPage{std::move(pinned), std::move(reader)};
}

PageOutcome PageReading::read(const std::string& path) {
    PageOutcome outcome;
    try {
        auto opened = open(path, outcome.problem);
        if (!opened)
            return outcome;
        auto& [pinned, reader] = *opened;
        auto plan = planPage(reader, blocks_, outcome.problem);
        if (!plan)
            return outcome;
        // Nothing is made for the page until its new content differs from the old, compared as the
        // page is read: a page already up to date is left as it is, touched by nothing.
        auto replacement = files::FileReplacement::beginUnlessUnchanged(pinned, reader.fd(), names_);
        // The rewriting reader compares old bytes with new through the writer's comparison, which
        // is what `replacement.unchanged()` answers from below.
        reader.compareWith(replacement.writer().comparison());
        const BlockRewriteResult result =
            rewriteBlocks(reader, *plan->blocks, replacement.writer(), plan->byteOrderMark);
        // The comparison belongs to the replacement, which is moved or destroyed before long,
        // while the reader may leave in `inPlace`. It must not keep the pointer.
        reader.compareWith(nullptr);
        if (!toBeReplaced(path, result, reader.error(), outcome.problem) || replacement.unchanged())
            return outcome;
        // Handed to the system here, so that the thread that puts pages in place only syncs and renames.
        if (auto failure = replacement.writeOut()) {
            // Only a replacement that could not be created for lack of permission, on a page that
            // can itself be written, leads to writing in place. The whole opened page is then
            // handed over, rewound because the rewrite has read through it. Other failures are
            // reported with their own error.
            const auto& notMade = replacement.notMade();
            if (notMade && notMade->error == EACCES && files::writableOnlyInPlace(pinned)) {
                if (reader.rewind())
                    outcome.inPlace = std::move(*opened);
                else
                    outcome.problem.emplace(FileProblem::Kind::FileUnreadable, path, reader.error());
            } else {
                outcome.problem.emplace(FileProblem::Kind::FileNotReplaced, path, failure->error);
            }
            return outcome;
        }
        // The old content is kept before the replacement is put into the outcome, so a page whose
        // history failed offers the caller nothing to put in place.
        auto kept = keepOld(*opened, outcome.problem);
        if (!kept)
            return outcome;
        outcome.kept = std::move(*kept);
        outcome.replacement.emplace(std::move(replacement));
    } catch (const std::bad_alloc&) {
        // The page is left as it was (its replacement was never put in place); the rest go on.
        outcome.replacement.reset();
        outcome.inPlace.reset();
        outcome.problem.emplace(FileProblem::Kind::FileNotReplaced, path, ENOMEM);
    }
    return outcome;
}

std::optional<std::string> PageReading::keepOld(const OpenedPage& page, std::optional<FileProblem>& problem,
                                                history::HistoryRecorder::Keeping keeping) {
    // The empty string means success without a history; only an empty optional stands for failure.
    if (!history_)
        return std::string();
    auto kept = history_->keepOld(page.pinned, page.reader.fd(), keeping);
    if (auto* error = std::get_if<files::FileError>(&kept)) {
        problem.emplace(FileProblem::Kind::HistoryNotKept, page.pinned.path, error->error, history_->folder());
        // The room needed is worked out from the page's size, and only for errors that mean a lack
        // of room.
        if (history::HistoryRecorder::lacksRoom(error->error))
            problem->roomNeeded = history_->roomFor(static_cast<std::uint64_t>(page.pinned.status.st_size));
        return std::nullopt;
    }
    return std::get<std::string>(kept);
}

bool toBeReplaced(const std::string& path, BlockRewriteResult result, int readError,
                  std::optional<FileProblem>& problem) {
    // `readError` counts only for `ReadFailed`; an unterminated block is reported with error 0, as
    // no system call failed.
    switch (result) {
    case BlockRewriteResult::Replaced:
        return true;
    case BlockRewriteResult::NoBlock:
        return false;
    case BlockRewriteResult::Unterminated:
        problem.emplace(FileProblem::Kind::Unterminated, path, 0);
        return false;
    case BlockRewriteResult::ReadFailed:
        problem.emplace(FileProblem::Kind::FileUnreadable, path, readError);
        return false;
    }
    return false;
}

} // namespace sorvane
