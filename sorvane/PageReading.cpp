#include "PageReading.h"

#include "PagePlan.h"

#include "store/InPlaceUpdate.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>

namespace sorvane {

namespace {

constexpr std::string_view kScratchNames[] = {"dam.dat", "dum.dat"};

} // namespace

PageReading::PageReading(const ListBlocks& blocks, const store::ProgramFolder& programFolder,
                         store::TemporaryNames& names, store::HistoryRecorder* history)
    : blocks_(blocks), names_(names), history_(history) {
    for (auto name : kScratchNames) {
        struct stat status {};
        if (stat(programFolder.file(name).c_str(), &status) == 0)
            scratchFiles_.push_back({status.st_dev, status.st_ino});
    }
}

std::optional<OpenedPage> PageReading::open(const std::string& path, std::optional<FileProblem>& problem) {
    auto opened = store::openPinned(path, folders_);
    if (auto* error = std::get_if<store::FileError>(&opened)) {
        auto kind = error->error == ELOOP ? FileProblem::Kind::LinkNotFollowed : FileProblem::Kind::FileUnreadable;
        problem.emplace(kind, path, error->error);
        return std::nullopt;
    }
    auto& [pinned, file] = std::get<store::OpenedPinnedFile>(opened);
    FileIdentity identity{pinned.status.st_dev, pinned.status.st_ino};
    for (const FileIdentity& scratch : scratchFiles_) {
        if (scratch == identity)
            return std::nullopt;
    }
    auto reader = store::LineReader::adopt(std::move(file), path, pinned.status);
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
        auto begun = store::FileReplacement::begin(pinned, reader.fd(), names_);
        if (auto* error = std::get_if<store::FileError>(&begun)) {
            if (error->error == EACCES && store::writableOnlyInPlace(pinned))
                outcome.inPlace = std::move(*opened);
            else
                outcome.problem.emplace(FileProblem::Kind::FileNotReplaced, path, error->error);
            return outcome;
        }
        auto& replacement = std::get<store::FileReplacement>(begun);
        if (!toBeReplaced(path, rewriteBlocks(reader, *plan->blocks, replacement.writer(), plan->byteOrderMark),
                          reader.error(), outcome.problem))
            return outcome;
        // Handed to the system here, so that the thread that puts pages in place only syncs and renames.
        if (auto failure = replacement.writeOut()) {
            outcome.problem.emplace(FileProblem::Kind::FileNotReplaced, path, failure->error);
            return outcome;
        }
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
                                                store::HistoryRecorder::Keeping keeping) {
    if (!history_)
        return std::string();
    auto kept = history_->keepOld(page.pinned, page.reader.fd(), keeping);
    if (auto* error = std::get_if<store::FileError>(&kept)) {
        problem.emplace(FileProblem::Kind::HistoryNotKept, page.pinned.path, error->error, history_->folder());
        return std::nullopt;
    }
    return std::get<std::string>(kept);
}

bool toBeReplaced(const std::string& path, BlockRewriteResult result, int readError,
                  std::optional<FileProblem>& problem) {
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
