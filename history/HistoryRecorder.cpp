#include "HistoryRecorder.h"
#include "RunFolderRemoval.h"

#include "files/FileReplacement.h"
#include "files/OpenFileLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <filesystem>

namespace history {

namespace {

/// The room held for the records still to come, ahead of the end of the pages file: old contents
/// are copied ahead of their pages being replaced, and the copies of pages a run will not get to
/// must not leave the records of those it did get to without room.
constexpr off_t kRecordRoomAhead = 64 * 1024;

int makeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

/// Copies the whole of `from` into the new file `to`, from the start.
int copyContent(int from, int to) {
    int writeError = 0;
    int readError =
        files::readPieces(from, [&](std::string_view piece) { return (writeError = files::writeAll(to, piece)) == 0; });
    return writeError != 0 ? writeError : readError;
}

/// Writes `offset` into the unfinished mark, always the same number of bytes, so that the mark
/// takes no more room once made.
int markUnfinishedFrom(int mark, std::uint64_t offset) {
    std::string text = std::to_string(offset);
    text.insert(0, 20 - std::min<std::size_t>(20, text.size()), ' ');
    return pwrite(mark, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) ? 0 : errno;
}

/// Marks the run in the folder open as `folder` as going on, its records from `offset` on not
/// yet sure to have their pages replaced.
std::variant<files::FileHandle, files::FileError> markUnfinished(int folder, const std::string& path,
                                                                 std::uint64_t offset) {
    const std::string name(kRunUnfinishedFile);
    files::FileHandle mark(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!mark.isOpen())
        return files::FileError{path + "/" + name, errno};
    if (int error = markUnfinishedFrom(mark.fd(), offset))
        return files::FileError{path + "/" + name, error};
    return mark;
}

/// The room a file takes on disk, at least: its blocks, or its length where they are not all
/// allocated yet.
std::uint64_t roomOf(const struct stat& status) {
    constexpr std::uint64_t kBlock = 4096;
    const auto length = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    return std::max(static_cast<std::uint64_t>(status.st_blocks) * 512, (length + kBlock - 1) / kBlock * kBlock);
}

/// The highest number that names a kept content in the run folder `folder`.
std::uint64_t highestKept(const std::string& folder) {
    std::uint64_t highest = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        std::uint64_t number = 0;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (error == std::errc() && end == name.data() + name.size())
            highest = std::max(highest, number);
    }
    return highest;
}

} // namespace

std::variant<HistoryRecorder::OpenedRun, files::FileError>
HistoryRecorder::openRun(const std::string& folder, std::string_view kind, const std::string& name) {
    files::FileHandle folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen())
        return files::FileError{folder, errno};
    // Made first: a run killed at any moment from now on is known as one that did not end.
    auto mark = markUnfinished(folderFd.fd(), folder, 0);
    if (auto* error = std::get_if<files::FileError>(&mark))
        return *error;
    const std::string header = std::to_string(std::time(nullptr)) + "\n" + std::string(kind) + "\n" + name;
    files::FileHandle headerFile(
        ::openat(folderFd.fd(), std::string(kRunHeaderFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!headerFile.isOpen())
        return files::FileError{folder + "/" + std::string(kRunHeaderFile), errno};
    if (int error = files::writeAll(headerFile.fd(), header))
        return files::FileError{folder + "/" + std::string(kRunHeaderFile), error};
    files::FileHandle pages(::openat(folderFd.fd(), std::string(kRunPagesFile).c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
    if (!pages.isOpen())
        return files::FileError{folder + "/" + std::string(kRunPagesFile), errno};
    struct stat status {};
    if (fstat(pages.fd(), &status) != 0)
        return files::FileError{folder, errno};
    return OpenedRun{std::move(folderFd), std::move(pages), std::move(std::get<files::FileHandle>(mark)),
                     status.st_dev};
}

std::variant<HistoryRecorder, files::FileError> HistoryRecorder::start(const files::ProgramFolder& programFolder,
                                                                       std::string_view kind, const std::string& name,
                                                                       std::size_t keep,
                                                                       std::optional<std::uint64_t> keepBytes) {
    RunHistory history(programFolder);
    if (int error = makeFolder(history.path()))
        return files::FileError{history.path(), error};
    history.settleInterrupted();
    // A run killed before it replaced any page left an empty record: nothing to take back.
    history.removeEmptyRuns();
    // Room is made for this run only once it has recorded a page (see finish): a run that
    // changes nothing costs the history no run.
    const std::uint64_t bytes = keepBytes.value_or(history.defaultSizeKept());
    history.prune(keep);
    history.pruneToSize(bytes);
    const std::uint64_t number = history.nextNumber();
    std::string folder = history.folderOf(number);
    if (mkdir(folder.c_str(), 0700) != 0)
        return files::FileError{folder, errno};
    auto opened = openRun(folder, kind, name);
    if (auto* error = std::get_if<files::FileError>(&opened)) {
        removeRunFolder(folder); // a run that could not start leaves nothing
        return *error;
    }
    HistoryRecorder recorder(number, std::move(folder), std::move(std::get<OpenedRun>(opened)), 0, 0, 0);
    recorder.history_.emplace(std::move(history));
    recorder.keep_ = keep;
    recorder.keepBytes_ = bytes;
    return recorder;
}

std::variant<HistoryRecorder, files::FileError> HistoryRecorder::resume(const files::ProgramFolder& programFolder,
                                                                        std::uint64_t number) {
    RunHistory history(programFolder);
    history.settleInterrupted();
    auto run = history.run(number);
    std::string folder = history.folderOf(number);
    if (!run)
        return files::FileError{folder, ENOENT};
    files::FileHandle folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen())
        return files::FileError{folder, errno};
    const std::string pagesPath = folder + "/" + std::string(kRunPagesFile);
    files::FileHandle pages(
        ::openat(folderFd.fd(), std::string(kRunPagesFile).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    struct stat status {};
    if (!pages.isOpen() || fstat(pages.fd(), &status) != 0)
        return files::FileError{pagesPath, errno};
    const auto written = static_cast<std::uint64_t>(status.st_size);
    auto mark = markUnfinished(folderFd.fd(), folder, written);
    if (auto* error = std::get_if<files::FileError>(&mark))
        return *error;
    unlinkat(folderFd.fd(), std::string(kRunInterruptedFile).c_str(), 0);
    OpenedRun opened{std::move(folderFd), std::move(pages), std::move(std::get<files::FileHandle>(mark)),
                     status.st_dev};
    return HistoryRecorder(number, std::move(folder), std::move(opened), written, run->pages.size(),
                           highestKept(history.folderOf(number)));
}

HistoryRecorder::HistoryRecorder(std::uint64_t number, std::string folder, OpenedRun opened, std::uint64_t written,
                                 std::uint64_t recorded, std::uint64_t kept)
    : number_(number), folder_(std::move(folder)), folderFd_(std::move(opened.folderFd)),
      pages_(std::move(opened.pages)), unfinished_(std::move(opened.unfinished)), device_(opened.device),
      written_(written), kept_(kept), recorded_(recorded) {
    holdRecordRoom();
}

void HistoryRecorder::holdRecordRoom() {
    // Where the file system cannot hold room so, records take their chance.
    fallocate(pages_.fd(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(written_), kRecordRoomAhead);
}

HistoryRecorder::HistoryRecorder(HistoryRecorder&& other) noexcept
    : number_(other.number_), folder_(std::move(other.folder_)), folderFd_(std::move(other.folderFd_)),
      pages_(std::move(other.pages_)), unfinished_(std::move(other.unfinished_)), device_(other.device_),
      pending_(std::move(other.pending_)), pendingKept_(std::move(other.pendingKept_)), written_(other.written_),
      unwritten_(other.unwritten_), kept_(other.kept_.load()), keptBytes_(other.keptBytes_.load()),
      recorded_(other.recorded_), history_(std::move(other.history_)), keep_(other.keep_), keepBytes_(other.keepBytes_),
      stoppedForRoom_(other.stoppedForRoom_), finished_(other.finished_) {
    other.finished_ = true;
}

HistoryRecorder::~HistoryRecorder() {
    finish();
}

std::variant<std::string, files::FileError> HistoryRecorder::keepOld(const files::PinnedFile& page, int pageFd,
                                                                     Keeping keeping) {
    const std::string kept = std::to_string(++kept_);
    const std::string keptPath = folder_ + "/" + kept;
    if (keeping == Keeping::LinkWherePossible && page.status.st_dev == device_ && page.status.st_nlink == 1) {
        // The very file that was read, under a second name, whatever has taken the page's name
        // meanwhile: once the page is replaced, only the history names it.
        if (files::linkOpenFile(pageFd, folderFd_.fd(), kept.c_str()) == 0) {
            keptBytes_ += roomOf(page.status);
            return kept;
        }
    }
    files::FileHandle copy(::openat(folderFd_.fd(), kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!copy.isOpen())
        return files::FileError{keptPath, errno};
    int error = copyContent(pageFd, copy.fd());
    if (error == 0)
        error = files::carryFileAttributes(page.status, pageFd, copy.fd());
    struct stat copied {};
    if (error == 0 && fstat(copy.fd(), &copied) != 0)
        error = errno;
    if (error == 0)
        error = copy.close();
    if (error == 0)
        keptBytes_ += roomOf(copied);
    if (error != 0) {
        unlinkat(folderFd_.fd(), kept.c_str(), 0);
        return files::FileError{keptPath, error};
    }
    return kept;
}

void HistoryRecorder::record(const files::PinnedFile& page, const std::string& kept,
                             const files::ContentFingerprint& newContent) {
    pending_ += historyRecord({page.path, kept, newContent, realPathOfFolder(page.folder)});
    pendingKept_.push_back(kept);
}

const std::string& HistoryRecorder::realPathOfFolder(const std::shared_ptr<const files::FileHandle>& folder) {
    static const std::string none;
    if (!folder)
        return none;
    // A run takes the pages of one folder after another, so the path is looked up once a folder.
    for (const RecentFolder& recent : recentFolders_) {
        if (recent.folder == folder)
            return recent.realPath;
    }
    RecentFolder& recent = recentFolders_[nextRecentFolder_++ % recentFolders_.size()];
    recent = {folder, files::realPathOf(*folder)};
    return recent.realPath;
}

int HistoryRecorder::writeRecords() {
    if (pending_.empty())
        return 0;
    // These records are written before their pages are replaced: a kill from now on may leave
    // some of their pages as they were. The mark takes no new room.
    markUnfinishedFrom(unfinished_.fd(), written_);
    int error = files::writeAll(pages_.fd(), pending_);
    if (error == 0) {
        written_ += pending_.size();
        recorded_ += pendingKept_.size();
        holdRecordRoom();
    } else {
        // The records that did fit name pages that will not be replaced: they go too (cutting
        // a file shorter takes no room), and so do the old contents kept for those pages.
        unwritten_ = pending_.size();
        [[maybe_unused]] int cut = ftruncate(pages_.fd(), static_cast<off_t>(written_));
        for (const std::string& kept : pendingKept_)
            discard(kept);
    }
    pending_.clear();
    pendingKept_.clear();
    return error;
}

void HistoryRecorder::discard(const std::string& kept) {
    unlinkat(folderFd_.fd(), kept.c_str(), 0);
}

std::uint64_t HistoryRecorder::roomFor(std::uint64_t bytes) const {
    struct statvfs fileSystem {};
    const std::uint64_t block =
        fstatvfs(pages_.fd(), &fileSystem) == 0 && fileSystem.f_frsize > 0 ? fileSystem.f_frsize : 4096;
    return std::max<std::uint64_t>(1, (bytes + block - 1) / block) * block;
}

std::optional<std::uint64_t> HistoryRecorder::roomTaken() const {
    struct stat folder {};
    struct stat records {};
    struct stat header {};
    if (fstat(folderFd_.fd(), &folder) != 0 || fstat(pages_.fd(), &records) != 0 ||
        fstatat(folderFd_.fd(), std::string(kRunHeaderFile).c_str(), &header, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return keptBytes_ + roomOf(folder) + roomOf(records) + roomOf(header);
}

void HistoryRecorder::finish() {
    if (finished_)
        return;
    finished_ = true;
    writeRecords();
    // The room held for more records is given back.
    fallocate(pages_.fd(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(written_), kRecordRoomAhead);
    if (recorded_ == 0) {
        removeRunFolder(folder_);
        return;
    }
    unlinkat(folderFd_.fd(), std::string(kRunUnfinishedFile).c_str(), 0);
    unlinkat(folderFd_.fd(), std::string(kRunInterruptedFile).c_str(), 0);
    if (!history_)
        return;
    try {
        // This run is the newest, so a count never reaches it; the room spares it whatever it took.
        history_->prune(std::max<std::size_t>(keep_, 1));
        // Only a run this recorder began prunes, so all it keeps went through this recorder.
        history_->pruneToSize(keepBytes_, number_, roomTaken());
    } catch (const std::exception&) {
        // Called on leaving too: what is not pruned now is pruned at the next run's start.
    }
}

} // namespace history
