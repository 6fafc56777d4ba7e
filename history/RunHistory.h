#pragma once

#include "files/ContentFingerprint.h"
#include "files/PinnedFile.h"
#include "files/ProgramFolder.h"

#include <cstdint>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace history {

/// What a run is, as the history names it.
inline constexpr std::string_view kRunOfList = "list";
inline constexpr std::string_view kRunOfBatch = "batch";
inline constexpr std::string_view kRunOfUpdate = "update"; ///< a Tekmiro update of one page
inline constexpr std::string_view kRunOfUndo = "undo";

/// How many runs the history keeps when the store says nothing else.
inline constexpr std::size_t kDefaultRunsKept = 20;

/// The most room the history keeps when the store says nothing else, on a file system of more
/// than ten times as much (see RunHistory::defaultSizeKept).
inline constexpr std::uint64_t kDefaultSizeKept = std::uint64_t{2} << 30;

/// A page that a run replaced: where its old content is kept, and the fingerprint of the content
/// the run gave it.
struct HistoryPage {
    std::string path;
    std::string kept; ///< the file in the run's folder that holds the old content
    files::ContentFingerprint newContent;
    /// The real path of the page's folder when the run replaced it (no link in it); empty in the
    /// records of older runs.
    std::string folder = {};
};

/// `page` as a line of a run's pages file: "<kept> <hash> <size> <path length> <path>", then
/// " <folder length> <folder>" where the folder is known, then "\n".
std::string historyRecord(const HistoryPage& page);

/// Opens the page of `record` where the run found it: in the folder it recorded, or for an older
/// record the folder its path names, reached from the file system's root without following a
/// link anywhere (`folders` is made by `FolderOpener::withoutAnyLink`). A folder swapped for a link
/// since the run leads nowhere.
std::variant<files::OpenedPinnedFile, files::FileError> openRecordedPage(const HistoryPage& record,
                                                                         files::FolderOpener& folders);

/// One run as the history keeps it.
struct HistoryRun {
    std::uint64_t number = 0;
    std::int64_t time = 0; ///< seconds since 1970, UTC
    std::string kind;      ///< kRunOfList, kRunOfBatch, kRunOfUpdate or kRunOfUndo
    std::string name;      ///< the list or batch, Tekmiro's root folder, or the run undone
    std::vector<HistoryPage> pages;
    /// Killed before it ended (or going on still): its pages are those it got to.
    bool interrupted = false;
};

/// The history folder of a program folder: one folder per run, numbered upwards, holding the
/// old contents of the pages the run replaced and a record of them. Old contents are kept
/// here, never beside the pages, where a web server would serve them.
class RunHistory {
public:
    explicit RunHistory(const files::ProgramFolder& programFolder);

    const std::string& path() const { return path_; }

    /// The runs, newest first, with their pages.
    std::vector<HistoryRun> runs() const;
    std::optional<HistoryRun> run(std::uint64_t number) const;
    /// Run `number` without its pages: what a caller that reads them one by one needs first.
    std::optional<HistoryRun> runWithoutPages(std::uint64_t number) const;
    /// Hands every record of run `number` to `take`, newest first, reading the records a piece
    /// at a time, so that a run of a million pages is never held whole. Unlike `run`, it keeps
    /// the records of pages that a run left unfinished did not get to: each such page still
    /// holds what its record kept, as a look at it tells, and the records come the same however
    /// the pages change meanwhile.
    void eachPageNewestFirst(std::uint64_t number, const std::function<void(HistoryPage&&)>& take) const;
    std::optional<std::uint64_t> newest() const;

    /// The number for a new run: above every number a run of this history had, those pruned
    /// since included, so that a number once shown never names another run.
    std::uint64_t nextNumber() const;

    /// The folder of run `number`.
    std::string folderOf(std::uint64_t number) const;

    /// Removes every run but the newest `keep`; the highest number stays remembered. Where it
    /// cannot be, nothing is removed.
    void prune(std::size_t keep) const;

    /// Removes the runs that recorded no page.
    void removeEmptyRuns() const;

    /// Settles the runs that were killed: their records keep only the pages the run got to, the
    /// old contents kept for the others go, and they stay marked as interrupted. The caller
    /// holds the program folder.
    void settleInterrupted() const;

    /// The room run `number` takes on disk: the blocks of its folder and of every file in it,
    /// a file with several names in the folder counted once. 0 for a run the history lacks.
    std::uint64_t sizeOnDisk(std::uint64_t number) const;

    /// The room the whole history takes on disk, a file that several runs name counted once.
    std::uint64_t sizeOnDisk() const;

    /// Removes the oldest runs, never run `spared`, until the history takes no more than `bytes`
    /// on disk; the highest number stays remembered (where it cannot be, nothing is removed).
    /// `sparedBytes`, where the maker of run `spared` knows it, is at least the room that run takes.
    void pruneToSize(std::uint64_t bytes, std::optional<std::uint64_t> spared = std::nullopt,
                     std::optional<std::uint64_t> sparedBytes = std::nullopt) const;

    /// How much room the history keeps when told nothing else: the smaller of 2 GiB and a tenth
    /// of the file system it lies on.
    std::uint64_t defaultSizeKept() const;

private:
    /// Run `number` as its header tells it, without its pages.
    std::optional<HistoryRun> header(std::uint64_t number) const;
    /// Files by device and inode: a run may keep a million, so they are hashed, not sorted.
    struct FileIdentityHash {
        std::size_t operator()(const std::pair<dev_t, ino_t>& file) const noexcept {
            return std::hash<ino_t>{}(file.second) ^ (std::hash<dev_t>{}(file.first) * 0x9e3779b97f4a7c15ULL);
        }
    };
    using CountedFiles = std::unordered_set<std::pair<dev_t, ino_t>, FileIdentityHash>;

    /// The room of run `number` but for the files in `counted`, which it adds its own to.
    std::uint64_t sizeOnDisk(std::uint64_t number, CountedFiles& counted) const;
    /// The sum of the runs' sizes, each counted alone (at least what they take together); those
    /// of finished runs remembered, that of run `spared` `sparedBytes` where given.
    std::uint64_t sizeOfEachAlone(const std::vector<std::uint64_t>& numbers, std::optional<std::uint64_t> spared,
                                  std::optional<std::uint64_t> sparedBytes) const;
    std::vector<std::uint64_t> numbers() const; ///< ascending
    std::uint64_t highestRemembered() const;
    bool remember(std::uint64_t highest) const;
    std::string path_;
};

/// The names of the files in a run's folder.
inline constexpr std::string_view kRunHeaderFile = "run";
inline constexpr std::string_view kRunPagesFile = "pages";
/// There while the run goes on; it holds where in the pages file the records begin whose pages
/// the run may not have got to yet (the last ones written).
inline constexpr std::string_view kRunUnfinishedFile = "unfinished";
/// There once a run that was killed has been settled.
inline constexpr std::string_view kRunInterruptedFile = "interrupted";

/// The file in the history folder that holds the highest number a run has had.
inline constexpr std::string_view kHighestRunFile = "highest";

} // namespace history
