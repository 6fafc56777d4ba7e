#pragma once

#include "ContentFingerprint.h"
#include "FileError.h"
#include "FileHandle.h"
#include "PinnedFile.h"
#include "ProgramFolder.h"
#include "RunHistory.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace store {

/// Records one run into the history while it replaces pages: for each page, before it is
/// replaced, its old content is kept in the run's folder (linked there where the history lies on
/// the page's file system and nothing else names the old file, which costs no copy; copied with
/// its owner, mode and attributes elsewhere), and a record of it and of its new content is added.
/// The records and kept contents must be made durable (`writeRecords` and a sync of the history's
/// file system) before the replacements they cover are renamed into place.
class HistoryRecorder {
public:
    /// Starts run number newest + 1 of the history of `programFolder`, first removing the oldest
    /// runs so that `keep` remain with this one. The caller holds the program folder.
    static std::variant<HistoryRecorder, FileError> start(const ProgramFolder& programFolder, std::string_view kind,
                                                          const std::string& name, std::size_t keep);

    HistoryRecorder(HistoryRecorder&&) noexcept;
    HistoryRecorder& operator=(HistoryRecorder&&) = delete;
    ~HistoryRecorder();

    std::uint64_t number() const { return number_; }
    const std::string& folder() const { return folder_; }

    enum class Keeping {
        LinkWherePossible, ///< the page is to be replaced by a new file: its old file may be kept itself
        Copy,              ///< the page is to be written over in place: only a copy keeps its content
    };

    /// Keeps the content of the page open as `pageFd` (`page` as it was opened); gives the kept
    /// file's name in the run's folder. May be called from another thread than the rest.
    std::variant<std::string, FileError> keepOld(const PinnedFile& page, int pageFd,
                                                 Keeping keeping = Keeping::LinkWherePossible);

    /// Notes that `path`, whose old content is kept as `kept`, is about to get `newContent`.
    void record(const std::string& path, const std::string& kept, const ContentFingerprint& newContent);

    /// Hands the records noted so far to the system; gives 0 or the error number.
    int writeRecords();

    /// A descriptor on the history's file system, for syncing it.
    int fileSystemFd() const { return pages_.fd(); }
    dev_t device() const { return device_; }

    /// Ends the recording: a run that recorded no page leaves nothing in the history.
    void finish();

private:
    HistoryRecorder(std::uint64_t number, std::string folder, FileHandle folderFd, FileHandle pages, dev_t device);

    std::uint64_t number_;
    std::string folder_;
    FileHandle folderFd_;
    FileHandle pages_;
    dev_t device_;
    std::string pending_;
    std::atomic<std::uint64_t> kept_ = 0;
    std::uint64_t recorded_ = 0;
    bool finished_ = false;
};

} // namespace store
