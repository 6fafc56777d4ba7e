#pragma once

#include "RunHistory.h"
#include "files/ContentFingerprint.h"
#include "files/FileError.h"
#include "files/FileHandle.h"
#include "files/PinnedFile.h"
#include "files/ProgramFolder.h"
#include "files/ReplacementRecords.h"

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace history {

/// Records one run into the history while it replaces pages: for each page, before it is
/// replaced, its old content is kept in the run's folder (linked there where the history lies on
/// the page's file system and nothing else names the old file, which costs no copy; copied with
/// its owner, mode and attributes elsewhere), and a record of it and of its new content is added.
/// The records and kept contents must be made durable (`writeRecords` and a sync of the history's
/// file system) before the replacements they cover are renamed into place.
class HistoryRecorder final : public files::ReplacementRecords {
public:
    /// Starts run number newest + 1 of the history of `programFolder`, first removing the oldest
    /// runs beyond the newest `keep` and beyond `keepBytes` on disk (the history's default room
    /// where nothing is said). A run that recorded pages, once finished, removes the oldest runs
    /// but itself again, so that `keep` remain with it within `keepBytes`; a run that recorded
    /// none removes nothing of the history. The caller holds the program folder.
    static std::variant<HistoryRecorder, files::FileError> start(const files::ProgramFolder& programFolder,
                                                                 std::string_view kind, const std::string& name,
                                                                 std::size_t keep,
                                                                 std::optional<std::uint64_t> keepBytes = std::nullopt);

    /// Goes on recording run `number`, one that was killed: an undo finishing what it began.
    /// Settles the history's interrupted runs first. The caller holds the program folder.
    static std::variant<HistoryRecorder, files::FileError> resume(const files::ProgramFolder& programFolder,
                                                                  std::uint64_t number);

    HistoryRecorder(HistoryRecorder&&) noexcept;
    HistoryRecorder& operator=(HistoryRecorder&&) = delete;
    ~HistoryRecorder();

    std::uint64_t number() const { return number_; }
    const std::string& folder() const override { return folder_; }

    enum class Keeping {
        LinkWherePossible, ///< the page is to be replaced by a new file: its old file may be kept itself
        Copy,              ///< the page is to be written over in place: only a copy keeps its content
    };

    /// Keeps the content of the page open as `pageFd` (`page` as it was opened); gives the kept
    /// file's name in the run's folder. May be called from another thread than the rest.
    std::variant<std::string, files::FileError> keepOld(const files::PinnedFile& page, int pageFd,
                                                        Keeping keeping = Keeping::LinkWherePossible);

    /// Notes that `page`, whose old content is kept as `kept`, is about to get `newContent`, with
    /// the real path of its folder, so that an undo goes back to that very folder.
    void record(const files::PinnedFile& page, const std::string& kept, const files::ContentFingerprint& newContent);

    /// Hands the records noted so far to the system; gives 0 or the error number. Records that
    /// could not be written are dropped whole with the kept contents they name: none is left in
    /// the history. Every page recorded by one call is replaced, or given up, before the next
    /// call: the pages of a run that is killed are looked at from its last call's records on.
    int writeRecords() override;

    /// Removes the kept content `kept` of a page that was not replaced after all.
    void discard(const std::string& kept);

    /// Whether a failure to keep or record with `error` was for want of room.
    static bool lacksRoom(int error) { return error == ENOSPC || error == EDQUOT; }

    /// The room that `bytes` more take in the history: whole blocks of its file system.
    std::uint64_t roomFor(std::uint64_t bytes) const;

    /// The bytes of the records that the last failed `writeRecords` could not write.
    std::uint64_t unwrittenRecordBytes() const { return unwritten_; }

    /// Notes that the run stopped because the history has no room for more; a run of a batch
    /// recorded here changes no page after that.
    void stopForRoom() { stoppedForRoom_ = true; }
    bool stoppedForRoom() const { return stoppedForRoom_; }

    /// How many records the history holds for this run so far.
    std::uint64_t recordedPages() const { return recorded_; }

    /// A descriptor on the history's file system, for syncing it.
    int fileSystemFd() const override { return pages_.fd(); }
    dev_t device() const override { return device_; }

    /// Ends the recording: a run that recorded no page leaves nothing in the history; any other
    /// is marked as one that ended.
    void finish();

    /// At least the room a run that this recorder began takes on disk, its pages' contents as
    /// they were when opened; nothing where it cannot be told without measuring.
    std::optional<std::uint64_t> roomTaken() const;

private:
    /// The real path of `folder` ("" for none or one that has no path any longer).
    const std::string& realPathOfFolder(const std::shared_ptr<const files::FileHandle>& folder);

    struct OpenedRun {
        files::FileHandle folderFd;
        files::FileHandle pages;
        files::FileHandle unfinished;
        dev_t device;
    };
    /// Writes the header of a new run in `folder` and opens its pages file.
    static std::variant<OpenedRun, files::FileError> openRun(const std::string& folder, std::string_view kind,
                                                             const std::string& name);

    HistoryRecorder(std::uint64_t number, std::string folder, OpenedRun opened, std::uint64_t written,
                    std::uint64_t recorded, std::uint64_t kept);
    void holdRecordRoom();

    std::uint64_t number_;
    std::string folder_;
    files::FileHandle folderFd_;
    files::FileHandle pages_;
    files::FileHandle unfinished_; ///< the mark of a run going on
    dev_t device_;
    std::string pending_;
    std::vector<std::string> pendingKept_; ///< the kept contents that the records noted name
    /// The folders of the pages recorded last, with their real paths: each reading thread opens
    /// a folder of its own, so one folder comes under as many handles as there are threads.
    struct RecentFolder {
        std::shared_ptr<const files::FileHandle> folder;
        std::string realPath;
    };
    std::array<RecentFolder, 8> recentFolders_;
    std::size_t nextRecentFolder_ = 0;
    std::uint64_t written_ = 0; ///< the length of the pages file: whole records only
    std::uint64_t unwritten_ = 0;
    std::atomic<std::uint64_t> kept_ = 0;
    std::atomic<std::uint64_t> keptBytes_ = 0; ///< at least the room the contents kept take
    std::uint64_t recorded_ = 0;
    std::optional<RunHistory> history_;    ///< the history to prune once the run has ended
    std::size_t keep_ = SIZE_MAX;          ///< runs kept with this one
    std::uint64_t keepBytes_ = UINT64_MAX; ///< the room the history keeps
    bool stoppedForRoom_ = false;
    bool finished_ = false;
};

} // namespace history
