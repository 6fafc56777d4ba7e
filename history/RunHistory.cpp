#include "RunHistory.h"
#include "RunFolderRemoval.h"
#include "RunSizes.h"

#include "files/FileHandle.h"
#include "files/FolderEntries.h"
#include "files/PinnedFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace history {

namespace {

std::optional<std::uint64_t> numberOf(std::string_view name) {
    std::uint64_t number = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size() || name.empty() || name.front() == '0')
        return std::nullopt;
    return number;
}

std::optional<std::string> wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Enough of a pages file to hold its first record, but for paths of unusual length.
constexpr std::size_t kFirstRecordBytes = 64 * 1024;

/// How much of a run's pages file is read at a time.
constexpr std::size_t kRecordPieceBytes = 1024 * 1024;

/// Hands each whole record of `whole`, a stretch of a run's pages file (see historyRecord) that
/// begins at `base` in the file, to `take` with where it begins in the file, until `take` gives
/// false; one at a time, so that a run's records are not held twice. Gives how many bytes of
/// `whole` the records handed over take: a record cut short (by the stretch's end, or by a kill)
/// is not handed over.
template <typename Take> std::size_t eachRecord(std::string_view whole, std::size_t base, Take take) {
    std::string_view text = whole;
    std::size_t offset = 0; // where the record being read begins
    for (; !text.empty(); offset = whole.size() - text.size()) {
        auto field = [&text]() -> std::optional<std::string_view> {
            auto space = text.find(' ');
            if (space == std::string_view::npos)
                return std::nullopt;
            auto word = text.substr(0, space);
            text.remove_prefix(space + 1);
            return word;
        };
        auto kept = field(), hash = field(), size = field(), length = field();
        if (!kept || !hash || !size || !length)
            break;
        auto fingerprint = files::ContentFingerprint::parse(std::string(*hash) + " " + std::string(*size));
        std::size_t pathLength = 0;
        auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), pathLength);
        if (!fingerprint || error != std::errc() || text.size() < pathLength + 1)
            break;
        HistoryPage page{std::string(text.substr(0, pathLength)), std::string(*kept), *fingerprint};
        const char after = text[pathLength];
        text.remove_prefix(pathLength + 1);
        if (after == ' ') {
            auto folderLength = field();
            std::size_t length = 0;
            if (!folderLength ||
                std::from_chars(folderLength->data(), folderLength->data() + folderLength->size(), length).ec !=
                    std::errc() ||
                text.size() < length + 1 || text[length] != '\n')
                break;
            page.folder = std::string(text.substr(0, length));
            text.remove_prefix(length + 1);
        } else if (after != '\n') {
            break;
        }
        if (!take(base + offset, std::move(page)))
            return whole.size() - text.size();
    }
    return offset;
}

/// eachRecord over the whole pages file at `path`, read a piece at a time, so that the file is
/// never held whole beside the records taken from it. Gives where the last whole record ends,
/// unless `take` stopped it.
template <typename Take> std::size_t eachRecordOfFile(const std::string& path, Take take) {
    std::ifstream in(path, std::ios::binary);
    std::string stretch;
    std::size_t base = 0;
    std::vector<char> piece(kRecordPieceBytes);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        stretch.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        bool stopped = false;
        const std::size_t used = eachRecord(stretch, base, [&](std::size_t offset, HistoryPage&& page) {
            stopped = !take(offset, std::move(page));
            return !stopped;
        });
        if (stopped)
            return base + used;
        // What is left is the start of a record the next piece ends, or, at the file's end, one
        // that a kill cut short.
        stretch.erase(0, used);
        base += used;
    }
    return base;
}

bool holdsARecord(std::string_view whole) {
    bool found = false;
    eachRecord(whole, 0, [&found](std::size_t, HistoryPage&&) {
        found = true;
        return false; // one is enough
    });
    return found;
}

/// Where the records begin that a run still going on, or killed, may not have got to: the
/// offset its unfinished mark holds. Nothing for a run that ended.
std::optional<std::size_t> unfinishedFrom(const std::string& folder) {
    auto mark = wholeFile(folder + "/" + std::string(kRunUnfinishedFile));
    if (!mark)
        return std::nullopt;
    std::size_t offset = 0;
    const char* begin = mark->data();
    while (begin != mark->data() + mark->size() && *begin == ' ')
        ++begin;
    std::from_chars(begin, mark->data() + mark->size(), offset); // an empty mark: every record is looked at
    return offset;
}

/// Whether the run whose folder is `folder` got to the page of `record`. Its records are written
/// before their pages are replaced, so a kill can leave records of pages still as they were:
/// those hold what the run kept of them. A page changed since either way counts as got to, for
/// its undo to name it.
bool gotTo(const std::string& folder, const HistoryPage& record, files::FolderOpener& folders) {
    auto opened = openRecordedPage(record, folders);
    if (!std::holds_alternative<files::OpenedPinnedFile>(opened))
        return true;
    auto current = files::fingerprintOfFile(std::get<files::OpenedPinnedFile>(opened).file.fd());
    if (!std::holds_alternative<files::ContentFingerprint>(current))
        return true;
    if (std::get<files::ContentFingerprint>(current) == record.newContent)
        return true;
    struct stat status {};
    auto kept = files::openRegularFile(folder + "/" + record.kept, status);
    if (!std::holds_alternative<files::FileHandle>(kept))
        return true;
    auto old = files::fingerprintOfFile(std::get<files::FileHandle>(kept).fd());
    return !(std::holds_alternative<files::ContentFingerprint>(old) &&
             std::get<files::ContentFingerprint>(old) == std::get<files::ContentFingerprint>(current));
}

/// The records of the run in `folder`, without those of an unfinished run that it did not get to.
std::vector<HistoryPage> recordsGotTo(const std::string& folder, std::optional<std::size_t> unfinishedFrom) {
    std::vector<HistoryPage> pages;
    files::FolderOpener folders = files::FolderOpener::withoutAnyLink();
    eachRecordOfFile(folder + "/" + std::string(kRunPagesFile), [&](std::size_t offset, HistoryPage&& page) {
        if (!unfinishedFrom || offset < *unfinishedFrom || gotTo(folder, page, folders))
            pages.push_back(std::move(page));
        return true;
    });
    return pages;
}

/// Whether the run in `folder` recorded a page it got to. For a run that ended the first record
/// tells, so that a start does not read the records of every run the history keeps.
bool recordsAnyPage(const std::string& folder) {
    if (const auto unfinished = unfinishedFrom(folder))
        return !recordsGotTo(folder, unfinished).empty();
    std::ifstream in(folder + "/" + std::string(kRunPagesFile), std::ios::binary);
    std::string start(kFirstRecordBytes, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    if (holdsARecord(start))
        return true;
    if (start.size() < kFirstRecordBytes)
        return false;
    auto whole = wholeFile(folder + "/" + std::string(kRunPagesFile)); // a first record longer than that
    return whole && holdsARecord(*whole);
}

} // namespace

std::string historyRecord(const HistoryPage& page) {
    std::string record = page.kept;
    record.append(" ").append(page.newContent.text());
    record.append(" ").append(std::to_string(page.path.size())).append(" ").append(page.path);
    if (!page.folder.empty())
        record.append(" ").append(std::to_string(page.folder.size())).append(" ").append(page.folder);
    return record.append("\n");
}

std::variant<files::OpenedPinnedFile, files::FileError> openRecordedPage(const HistoryPage& record,
                                                                         files::FolderOpener& folders) {
    if (record.folder.empty())
        return files::openPinned(record.path, folders);
    const auto slash = record.path.rfind('/');
    const std::string name = slash == std::string::npos ? record.path : record.path.substr(slash + 1);
    return files::openPinnedIn(record.folder, name, record.path, folders);
}

RunHistory::RunHistory(const files::ProgramFolder& programFolder) : path_(programFolder.file("history")) {}

std::string RunHistory::folderOf(std::uint64_t number) const {
    return path_ + "/" + std::to_string(number);
}

std::vector<std::uint64_t> RunHistory::numbers() const {
    std::vector<std::uint64_t> found;
    DIR* folder = opendir(path_.c_str());
    if (!folder)
        return found;
    while (dirent* entry = readdir(folder)) {
        if (auto number = numberOf(entry->d_name))
            found.push_back(*number);
    }
    closedir(folder);
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::uint64_t> RunHistory::newest() const {
    auto found = numbers();
    if (found.empty())
        return std::nullopt;
    return found.back();
}

std::optional<HistoryRun> RunHistory::header(std::uint64_t number) const {
    const std::string folder = folderOf(number);
    auto header = wholeFile(folder + "/" + std::string(kRunHeaderFile));
    if (!header)
        return std::nullopt;
    // "<time>\n<kind>\n<name>": the name is the rest, whatever bytes it holds.
    HistoryRun run;
    run.number = number;
    auto first = header->find('\n');
    auto second = first == std::string::npos ? std::string::npos : header->find('\n', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    run.time = std::atoll(header->substr(0, first).c_str());
    run.kind = header->substr(first + 1, second - first - 1);
    run.name = header->substr(second + 1);
    struct stat mark {};
    run.interrupted = lstat((folder + "/" + std::string(kRunInterruptedFile)).c_str(), &mark) == 0;
    return run;
}

std::optional<HistoryRun> RunHistory::run(std::uint64_t number) const {
    auto run = header(number);
    if (!run)
        return std::nullopt;
    const std::string folder = folderOf(number);
    const auto unfinished = unfinishedFrom(folder);
    run->interrupted = run->interrupted || unfinished;
    run->pages = recordsGotTo(folder, unfinished);
    return run;
}

std::optional<HistoryRun> RunHistory::runWithoutPages(std::uint64_t number) const {
    auto run = header(number);
    if (run && unfinishedFrom(folderOf(number)))
        run->interrupted = true;
    return run;
}

void RunHistory::eachPageNewestFirst(std::uint64_t number, const std::function<void(HistoryPage&&)>& take) const {
    const std::string folder = folderOf(number);
    const std::string pagesFile = folder + "/" + std::string(kRunPagesFile);
    // A record is told apart only from where it begins (a path may hold any byte), so a first
    // pass notes where each one does.
    std::vector<std::uint64_t> starts;
    const std::uint64_t end = eachRecordOfFile(pagesFile, [&starts](std::size_t offset, HistoryPage&&) {
        starts.push_back(offset);
        return true;
    });
    std::ifstream in(pagesFile, std::ios::binary);
    std::string piece;
    std::vector<HistoryPage> pages;
    for (std::size_t last = starts.size(); last > 0;) {
        const std::uint64_t to = last == starts.size() ? end : starts[last];
        std::size_t first = last - 1; // at least one record, however long
        while (first > 0 && to - starts[first - 1] <= kRecordPieceBytes)
            --first;
        piece.resize(to - starts[first]);
        in.clear();
        in.seekg(static_cast<std::streamoff>(starts[first]));
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        piece.resize(static_cast<std::size_t>(in.gcount()));
        pages.clear();
        eachRecord(piece, starts[first], [&pages](std::size_t, HistoryPage&& page) {
            pages.push_back(std::move(page));
            return true;
        });
        for (auto page = pages.rbegin(); page != pages.rend(); ++page)
            take(std::move(*page));
        last = first;
    }
}

std::vector<HistoryRun> RunHistory::runs() const {
    std::vector<HistoryRun> found;
    auto all = numbers();
    for (auto number = all.rbegin(); number != all.rend(); ++number) {
        if (auto one = run(*number))
            found.push_back(std::move(*one));
    }
    return found;
}

void RunHistory::removeEmptyRuns() const {
    for (std::uint64_t number : numbers()) {
        if (!header(number) || !recordsAnyPage(folderOf(number)))
            removeRunFolder(folderOf(number));
    }
}

void RunHistory::settleInterrupted() const {
    for (std::uint64_t number : numbers()) {
        const std::string folder = folderOf(number);
        const auto unfinished = unfinishedFrom(folder);
        if (!unfinished)
            continue;
        const std::vector<HistoryPage> pages = recordsGotTo(folder, unfinished);
        const std::string pagesFile = folder + "/" + std::string(kRunPagesFile);
        auto before = wholeFile(pagesFile);
        std::string after;
        for (const HistoryPage& page : pages)
            after += historyRecord(page);
        if (before && *before != after) {
            // Replaced whole, so that a kill now leaves the records as they were or as settled.
            const std::string settling = pagesFile + ".settled";
            files::FileHandle file(::open(settling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            if (!file.isOpen() || files::writeAll(file.fd(), after) != 0 || fsync(file.fd()) != 0 ||
                file.close() != 0 || rename(settling.c_str(), pagesFile.c_str()) != 0) {
                unlink(settling.c_str());
                continue; // left unsettled: its records are still looked at when read
            }
        }
        // What the run kept for pages it did not get to goes with their records.
        std::set<std::string> named = {std::string(kRunHeaderFile), std::string(kRunPagesFile),
                                       std::string(kRunUnfinishedFile), std::string(kRunInterruptedFile)};
        for (const HistoryPage& page : pages)
            named.insert(page.kept);
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            if (!named.contains(entry.path().filename().string()))
                std::filesystem::remove(entry.path(), ignored);
        }
        files::FileHandle mark(
            ::open((folder + "/" + std::string(kRunInterruptedFile)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        if (mark.isOpen())
            unlink((folder + "/" + std::string(kRunUnfinishedFile)).c_str());
    }
}

std::uint64_t RunHistory::highestRemembered() const {
    auto text = wholeFile(path_ + "/" + std::string(kHighestRunFile));
    std::uint64_t highest = 0;
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), highest);
    return highest;
}

bool RunHistory::remember(std::uint64_t highest) const {
    if (highest <= highestRemembered())
        return true;
    // Replaced whole and on disk before any run goes, so that no crash can lose it.
    const std::string file = path_ + "/" + std::string(kHighestRunFile);
    const std::string writing = file + ".new";
    files::FileHandle out(::open(writing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (out.isOpen() && files::writeAll(out.fd(), std::to_string(highest)) == 0 && fsync(out.fd()) == 0 &&
        out.close() == 0 && rename(writing.c_str(), file.c_str()) == 0)
        return true;
    unlink(writing.c_str());
    return false;
}

std::uint64_t RunHistory::nextNumber() const {
    return std::max(newest().value_or(0), highestRemembered()) + 1;
}

void RunHistory::prune(std::size_t keep) const {
    auto all = numbers();
    if (all.size() <= keep || !remember(all.back()))
        return;
    for (std::size_t i = 0; i < all.size() - keep; ++i)
        removeRunFolder(folderOf(all[i]));
}

std::uint64_t RunHistory::sizeOnDisk(std::uint64_t number) const {
    CountedFiles counted;
    return sizeOnDisk(number, counted);
}

std::uint64_t RunHistory::sizeOnDisk(std::uint64_t number, CountedFiles& counted) const {
    const std::string folder = folderOf(number);
    files::FileHandle folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folderFd.isOpen())
        return 0;
    struct stat status {};
    if (fstat(folderFd.fd(), &status) != 0)
        return 0;
    // As du counts: allocated blocks, each file once however many names it has.
    std::uint64_t bytes = static_cast<std::uint64_t>(status.st_blocks) * 512;
    files::eachEntryOf(folderFd.fd(), [&](const dirent& entry) {
        struct stat file {};
        if (fstatat(folderFd.fd(), entry.d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
            counted.insert({file.st_dev, file.st_ino}).second)
            bytes += static_cast<std::uint64_t>(file.st_blocks) * 512;
    });
    return bytes;
}

std::uint64_t RunHistory::sizeOnDisk() const {
    CountedFiles counted;
    std::uint64_t bytes = 0;
    for (std::uint64_t number : numbers())
        bytes += sizeOnDisk(number, counted);
    return bytes;
}

void RunHistory::pruneToSize(std::uint64_t bytes, std::optional<std::uint64_t> spared,
                             std::optional<std::uint64_t> sparedBytes) const {
    if (bytes == UINT64_MAX)
        return; // no limit: nothing to measure
    const auto all = numbers();
    // Each run counted alone is at least what the runs take together: where that fits, nothing
    // goes, and the finished runs' remembered sizes spare measuring every file they keep.
    if (sizeOfEachAlone(all, spared, sparedBytes) <= bytes)
        return;
    // A file that an older run shares with a newer one frees nothing when the older goes: it
    // counts for the newer, which is kept longer.
    CountedFiles counted;
    std::vector<std::uint64_t> sizes(all.size());
    std::uint64_t total = 0;
    for (std::size_t i = all.size(); i-- > 0;) {
        sizes[i] = sizeOnDisk(all[i], counted);
        total += sizes[i];
    }
    if (total <= bytes || !remember(all.back()))
        return;
    for (std::size_t i = 0; i < all.size() && total > bytes; ++i) {
        if (spared && all[i] == *spared)
            continue;
        removeRunFolder(folderOf(all[i]));
        total -= sizes[i];
    }
}

std::uint64_t RunHistory::sizeOfEachAlone(const std::vector<std::uint64_t>& numbers,
                                          std::optional<std::uint64_t> spared,
                                          std::optional<std::uint64_t> sparedBytes) const {
    const RunSizes remembered = rememberedRunSizes(path_);
    RunSizes finished; // what is remembered from now on: the finished runs still here
    std::uint64_t total = 0;
    for (std::uint64_t number : numbers) {
        const std::string folder = folderOf(number);
        const std::optional<RunState> state = runStateOf(folder);
        const auto known = remembered.find(number);
        std::uint64_t bytes = 0;
        if (state && known != remembered.end() && known->second.state == *state)
            bytes = known->second.bytes;
        else if (state && number == spared && sparedBytes)
            bytes = *sparedBytes;
        else
            bytes = sizeOnDisk(number);
        total += bytes;
        // A run going on, or killed and not yet settled, still changes: it is measured each time.
        const std::string mark = folder + "/" + std::string(kRunUnfinishedFile);
        if (state && access(mark.c_str(), F_OK) != 0 && errno == ENOENT)
            finished[number] = {bytes, *state};
    }
    if (finished != remembered)
        rememberRunSizes(path_, finished);
    return total;
}

std::uint64_t RunHistory::defaultSizeKept() const {
    // The history folder may not be made yet: its program folder lies on the same file system.
    struct statvfs fileSystem {};
    const std::string programFolder = path_.substr(0, path_.rfind('/'));
    if (statvfs(path_.c_str(), &fileSystem) != 0 && statvfs(programFolder.c_str(), &fileSystem) != 0)
        return kDefaultSizeKept;
    const std::uint64_t tenth = static_cast<std::uint64_t>(fileSystem.f_blocks) * fileSystem.f_frsize / 10;
    return std::min(kDefaultSizeKept, tenth);
}

} // namespace history
