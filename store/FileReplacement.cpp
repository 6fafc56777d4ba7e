/*
 * Replaces a file's content by writing it to a new file in the same folder and renaming that over
 * the target, so whoever opens the path gets the old content or the new, not a mixture. begin
 * checks the target and opens the new file, anonymous where the file system allows it and under a
 * hidden temporary name elsewhere; the caller fills it through the writer; commit puts it in
 * place. Dropping a replacement without commit leaves the target untouched.
 */
#include "FileReplacement.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace store {

namespace {

// The folder in which the new file must lie: "/x/a" gives "/x", "/a" gives "/" and a bare "a"
// gives ".".
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// A name beside `realTarget` for the new content while it is being put in place. It starts
/// with a dot and ends in a number, so no extension pattern of a run takes it up.
std::string temporaryName(const std::string& realTarget) {
    static std::atomic<unsigned long> counter{0};
    auto tick = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[64];
    // The process id separates processes and the counter separates calls within one; a name that
    // is taken all the same is met by the callers' retry on EEXIST.
    std::snprintf(suffix, sizeof suffix, ".%d-%lx-%lx", static_cast<int>(getpid()), tick & 0xFFFFFF, counter++);
    std::string folder = folderOf(realTarget);
    return (folder == "/" ? "" : folder) + "/." + nameOf(realTarget) + suffix;
}

mode_t currentUmask() {
    // The umask can be read only by setting it, hence the change to 0 and back.
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

std::variant<FileReplacement, FileError> FileReplacement::begin(const std::string& target) {
    std::string realTarget = target;
    struct stat status {};
    bool exists = lstat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT)
        return FileError{target, errno};
    // A link is followed to its file, since a rename onto the link's own path would replace the
    // link. A link that leads nowhere fails here.
    if (exists && S_ISLNK(status.st_mode)) {
        char* resolved = realpath(target.c_str(), nullptr);
        if (resolved == nullptr)
            return FileError{target, errno};
        realTarget = resolved;
        std::free(resolved);
        if (stat(realTarget.c_str(), &status) != 0)
            return FileError{target, errno};
    }
    if (exists) {
        if (!S_ISREG(status.st_mode))
            return FileError{target, S_ISDIR(status.st_mode) ? EISDIR : EINVAL};
        // Renaming needs write permission on the folder alone, so a read-only target has to be
        // refused here.
        if (faccessat(AT_FDCWD, realTarget.c_str(), W_OK, AT_EACCESS) != 0)
            return FileError{target, errno};
    }

    std::string folder = folderOf(realTarget);
    std::string linkedName;
    FileHandle file(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!file.isOpen()) {
        // These errors mean that anonymous files are not supported; any other one, such as a lack
        // of permission, ends the attempt.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return FileError{target, errno};
        // This file system has no anonymous files: write under a hidden temporary name.
        for (int attempt = 0; attempt < 100 && !file.isOpen(); ++attempt) {
            linkedName = temporaryName(realTarget);
            file = FileHandle(::open(linkedName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (!file.isOpen() && errno != EEXIST)
                return FileError{target, errno};
        }
        if (!file.isOpen())
            return FileError{target, EEXIST};
    }

    // fchmod ignores the umask, so it is applied by hand for a new file: 0666 with umask 022 gives
    // 0644.
    mode_t mode = exists ? (status.st_mode & 07777) : (0666 & ~currentUmask());
    if (fchmod(file.fd(), mode) != 0) {
        int error = errno;
        if (!linkedName.empty())
            unlink(linkedName.c_str());
        return FileError{target, error};
    }
    if (exists && (status.st_uid != geteuid() || status.st_gid != getegid()))
        (void)!fchown(file.fd(), status.st_uid, status.st_gid); // keeps the owner where we may

    return FileReplacement(target, realTarget, linkedName, LineWriter(std::move(file), target));
}

FileReplacement::FileReplacement(std::string target, std::string realTarget, std::string linkedName, LineWriter writer)
    : target_(std::move(target)), realTarget_(std::move(realTarget)), linkedName_(std::move(linkedName)),
      writer_(std::move(writer)) {}

// Ownership of the temporary name moves along; otherwise the destructor of the moved-from object
// would delete the file still in use.
FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)), realTarget_(std::move(other.realTarget_)),
      linkedName_(std::exchange(other.linkedName_, {})), writer_(std::move(other.writer_)), done_(other.done_) {
    other.done_ = true;
}

FileReplacement::~FileReplacement() {
    if (!done_ && !linkedName_.empty())
        unlink(linkedName_.c_str());
}

std::optional<FileError> FileReplacement::commit() {
    // Set before anything can fail, because `fail` removes the temporary file itself and the
    // destructor need not.
    done_ = true;
    // The error number is passed by value, so the unlink cannot change what is reported.
    auto fail = [this](int error) -> std::optional<FileError> {
        if (!linkedName_.empty())
            unlink(linkedName_.c_str());
        return FileError{target_, error};
    };
    if (auto failure = writer_->flush())
        return fail(failure->error);
    if (linkedName_.empty()) {
        // Give the anonymous file a name only now, so that a kill leaves nothing behind.
        std::string procPath = "/proc/self/fd/" + std::to_string(writer_->fd());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = temporaryName(realTarget_);
            int linked = linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
            // Without /proc mounted the first call finds no path, so the descriptor itself is
            // linked.
            if (linked != 0 && errno == ENOENT)
                linked = linkat(writer_->fd(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
            if (linked == 0) {
                linkedName_ = name;
                break;
            }
            if (errno != EEXIST)
                return fail(errno);
        }
        if (linkedName_.empty())
            return fail(EEXIST);
    }
    // Closed before the rename, so that an error shown only on closing still leaves the target as
    // it was.
    if (auto failure = writer_->close())
        return fail(failure->error);
    if (rename(linkedName_.c_str(), realTarget_.c_str()) != 0)
        return fail(errno);
    linkedName_.clear();
    return std::nullopt;
}

std::optional<FileError> copyOver(const std::string& source, const std::string& target) {
    struct stat status {};
    auto opened = openRegularFile(source, status);
    if (auto* error = std::get_if<FileError>(&opened))
        return *error;
    auto begun = FileReplacement::begin(target);
    if (auto* error = std::get_if<FileError>(&begun))
        return *error;
    auto& replacement = std::get<FileReplacement>(begun);
    std::string chunk(64 * 1024, '\0');
    for (;;) {
        long got = readSome(std::get<FileHandle>(opened).fd(), chunk.data(), chunk.size());
        // The early return drops the replacement, and with it the partial copy.
        if (got < 0)
            return FileError{source, errno};
        if (got == 0)
            break;
        replacement.writer().writeBytes(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    }
    return replacement.commit();
}

} // namespace store
