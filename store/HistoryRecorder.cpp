/*
 * Keeps the old content of pages in a numbered run folder and lists what each page was replaced
 * with. `start` readies the folder with its header and pages files; then, for a page, `keepOld`
 * stores the old file under a counter name and `record` queues a line tying that name to the
 * page's path and new fingerprint. `writeRecords` appends the queued lines to the pages file.
 * `finish`, which the destructor also runs, writes what is still queued and removes the folder of
 * a run that recorded nothing.
 */
#include "HistoryRecorder.h"

#include "FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

namespace store {

namespace {

// A name that exists already counts as success, as later runs find the history folder in place. If
// it is not a folder, the `mkdir` of the run inside it fails and reports that.
int makeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

/// Copies the whole of `from` into the new file `to`, from the start.
int copyContent(int from, int to) {
    // The write error is held outside the callback and wins over the result of `readPieces`, which
    // speaks of the reading alone.
    int writeError = 0;
    int readError = readPieces(from, [&](std::string_view piece) { return (writeError = writeAll(to, piece)) == 0; });
    return writeError != 0 ? writeError : readError;
}

struct OpenedRun {
    FileHandle folderFd;
    FileHandle pages;
    dev_t device;
};

/// Writes the header of the run in `folder` and opens its pages file.
std::variant<OpenedRun, FileError> openRun(const std::string& folder, std::string_view kind, const std::string& name) {
    FileHandle folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen())
        return FileError{folder, errno};
    const std::string header = std::to_string(std::time(nullptr)) + "\n" + std::string(kind) + "\n" + name;
    // O_EXCL turns a header that is already there into an error, so a run does not write over
    // another's record.
    FileHandle headerFile(
        ::openat(folderFd.fd(), std::string(kRunHeaderFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!headerFile.isOpen())
        return FileError{folder + "/" + std::string(kRunHeaderFile), errno};
    if (int error = writeAll(headerFile.fd(), header))
        return FileError{folder + "/" + std::string(kRunHeaderFile), error};
    FileHandle pages(::openat(folderFd.fd(), std::string(kRunPagesFile).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
    if (!pages.isOpen())
        return FileError{folder + "/" + std::string(kRunPagesFile), errno};
    // The device is read from a file inside the run, because `keepOld` can link only pages that
    // lie on this same file system.
    struct stat status {};
    if (fstat(pages.fd(), &status) != 0)
        return FileError{folder, errno};
    return OpenedRun{std::move(folderFd), std::move(pages), status.st_dev};
}

} // namespace

std::variant<HistoryRecorder, FileError> HistoryRecorder::start(const ProgramFolder& programFolder,
                                                                std::string_view kind, const std::string& name,
                                                                std::size_t keep) {
    RunHistory history(programFolder);
    if (int error = makeFolder(history.path()))
        return FileError{history.path(), error};
    // A run killed before it replaced any page left an empty record: nothing to take back.
    history.removeEmptyRuns();
    // One place is left for the run about to start: with runs 4, 7 and 8 and `keep` 3, run 4 goes
    // and the new run is 9. Empty runs are removed before this so that they take no place among
    // those kept.
    history.prune(keep > 0 ? keep - 1 : 0);
    std::uint64_t number = history.newest().value_or(0) + 1;
    std::string folder = history.folderOf(number);
    if (mkdir(folder.c_str(), 0700) != 0)
        return FileError{folder, errno};
    auto opened = openRun(folder, kind, name);
    if (auto* error = std::get_if<FileError>(&opened)) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored); // a run that could not start leaves nothing
        return *error;
    }
    auto& [folderFd, pages, device] = std::get<OpenedRun>(opened);
    return HistoryRecorder(number, std::move(folder), std::move(folderFd), std::move(pages), device);
}

HistoryRecorder::HistoryRecorder(std::uint64_t number, std::string folder, FileHandle folderFd, FileHandle pages,
                                 dev_t device)
    : number_(number), folder_(std::move(folder)), folderFd_(std::move(folderFd)), pages_(std::move(pages)),
      device_(device) {}

HistoryRecorder::HistoryRecorder(HistoryRecorder&& other) noexcept
    : number_(other.number_), folder_(std::move(other.folder_)), folderFd_(std::move(other.folderFd_)),
      pages_(std::move(other.pages_)), device_(other.device_), pending_(std::move(other.pending_)),
      kept_(other.kept_.load()), recorded_(other.recorded_), finished_(other.finished_) {
    // The folder now belongs to the new object; without this the destructor of the old one would
    // remove it when `recorded_` is 0.
    other.finished_ = true;
}

HistoryRecorder::~HistoryRecorder() {
    finish();
}

std::variant<std::string, FileError> HistoryRecorder::keepOld(const PinnedFile& page, int pageFd, Keeping keeping) {
    // The atomic counter gives each call a name of its own (1, 2, 3 and so on); the number of a
    // failed call is not used again.
    const std::string kept = std::to_string(++kept_);
    const std::string keptPath = folder_ + "/" + kept;
    // A link cannot cross file systems, and a file with a second name could still be written to
    // through that name, which would change the kept content. Both cases go on to the copy.
    if (keeping == Keeping::LinkWherePossible && page.status.st_dev == device_ && page.status.st_nlink == 1) {
        // The very file, under a second name: once the page is replaced, only the history names it.
        if (linkat(page.folder->fd(), page.name.c_str(), folderFd_.fd(), kept.c_str(), 0) == 0) {
            struct stat linked {};
            if (fstatat(folderFd_.fd(), kept.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
                linked.st_ino == page.status.st_ino && linked.st_dev == page.status.st_dev)
                return kept;
            // Another file took the page's name meanwhile: copy what was read instead.
            unlinkat(folderFd_.fd(), kept.c_str(), 0);
        }
    }
    FileHandle copy(::openat(folderFd_.fd(), kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!copy.isOpen())
        return FileError{keptPath, errno};
    int error = copyContent(pageFd, copy.fd());
    if (error == 0)
        error = carryFileAttributes(page.status, pageFd, copy.fd());
    // Closing can be the first moment a failed write is reported, so its result counts as part of
    // the copy.
    if (error == 0)
        error = copy.close();
    if (error != 0) {
        unlinkat(folderFd_.fd(), kept.c_str(), 0);
        return FileError{keptPath, error};
    }
    return kept;
}

void HistoryRecorder::record(const std::string& path, const std::string& kept, const ContentFingerprint& newContent) {
    // For a path of 8 bytes the line reads "3 <hash> <size> 8 /d/a.txt". The length goes before
    // the path so that a path with spaces or line feeds can be read back.
    pending_ += kept + " " + newContent.text() + " " + std::to_string(path.size()) + " " + path + "\n";
    ++recorded_;
}

int HistoryRecorder::writeRecords() {
    if (pending_.empty())
        return 0;
    int error = writeAll(pages_.fd(), pending_);
    pending_.clear();
    return error;
}

void HistoryRecorder::finish() {
    if (finished_)
        return;
    // Set first, so that a call to `finish` followed by the destructor does the work once.
    finished_ = true;
    writeRecords();
    if (recorded_ == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

} // namespace store
