#include "FileReplacement.h"

#include "ExtendedAttributes.h"
#include "OpenFileLink.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

constexpr int kNameAttempts = 100;

/// The new file, anonymous where the file system allows it, so that a kill while it is written
/// leaves nothing behind; otherwise under a temporary name. It asks for the permission bits
/// `mode`, which it will be given anyway, so that they mostly need not be set afterwards.
std::variant<FileHandle, FileError> createNewFile(const PinnedFile& original, TemporaryNames& names,
                                                  std::string& linkedName, mode_t mode) {
    int folder = original.folder->fd();
    FileHandle file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (file.isOpen())
        return file;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return FileError{original.path, errno};
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = names.next();
        file = FileHandle(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (file.isOpen()) {
            linkedName = std::move(name);
            return file;
        }
        if (errno != EEXIST)
            return FileError{original.path, errno};
    }
    return FileError{original.path, EEXIST};
}

/// Makes the entries of the folder open as `folder` (an O_PATH descriptor) durable; where the
/// folder cannot be opened for that, by syncing the file system of `fileInIt`.
int syncFolder(const FileHandle& folder, const FileHandle& fileInIt) {
    FileHandle readable(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.isOpen())
        return fsync(readable.fd()) == 0 ? 0 : errno;
    return syncfs(fileInIt.fd()) == 0 ? 0 : errno;
}

} // namespace

int carryFileAttributes(const struct stat& old, int originalFd, int newFd) {
    // Asked once: the program never changes its user or group.
    static const uid_t user = geteuid();
    static const gid_t group = getegid();
    // In this order: a change of owner clears set-user-ID bits, and setting an access control
    // list rewrites the group bits.
    if (old.st_uid != user || old.st_gid != group)
        (void)!fchown(newFd, old.st_uid, old.st_gid); // keeps the owner where we may
    if (int error = copyExtendedAttributes(originalFd, newFd))
        return error;
    // Looking costs less than setting: a file made asking for the old bits has them unless the
    // umask, an access control list or a change of owner took some.
    struct stat made {};
    if (fstat(newFd, &made) != 0)
        return errno;
    if ((made.st_mode & 07777) != (old.st_mode & 07777) && fchmod(newFd, old.st_mode & 07777) != 0)
        return errno;
    return 0;
}

std::variant<FileReplacement, FileError> FileReplacement::begin(const PinnedFile& original, int originalFd,
                                                                TemporaryNames& names) {
    return begin(original, originalFd, original.status, names);
}

/// The new file for `original`, with the attributes of the file open as `attributesFd`; a file
/// that may not be written is refused. Its temporary name, where it has one, goes to `linkedName`.
std::variant<FileHandle, FileError> makeNewFile(const PinnedFile& original, int attributesFd,
                                                const struct stat& attributes, TemporaryNames& names,
                                                std::string& linkedName) {
    if (faccessat(original.folder->fd(), original.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return FileError{original.path, errno};
    auto created = createNewFile(original, names, linkedName, attributes.st_mode & 0777);
    if (auto* error = std::get_if<FileError>(&created))
        return *error;
    auto& file = std::get<FileHandle>(created);
    if (int error = carryFileAttributes(attributes, attributesFd, file.fd())) {
        if (!linkedName.empty())
            unlinkat(original.folder->fd(), linkedName.c_str(), 0);
        linkedName.clear();
        return FileError{original.path, error};
    }
    return std::move(file);
}

std::variant<FileReplacement, FileError> FileReplacement::begin(const PinnedFile& original, int attributesFd,
                                                                const struct stat& attributes, TemporaryNames& names) {
    std::string linkedName;
    auto made = makeNewFile(original, attributesFd, attributes, names, linkedName);
    if (auto* error = std::get_if<FileError>(&made))
        return *error;
    return FileReplacement(original, names, std::move(linkedName),
                           LineWriter(std::move(std::get<FileHandle>(made)), original.path));
}

FileReplacement FileReplacement::beginUnlessUnchanged(const PinnedFile& original, int originalFd,
                                                      TemporaryNames& names) {
    FileReplacement replacement(original, names, {}, LineWriter(FileHandle(), original.path));
    replacement.writer_.emplace(LineWriter::heldBack(
        original.path, originalFd, [original, originalFd, &names, made = replacement.made_.get()]() {
            auto file = makeNewFile(original, originalFd, original.status, names, made->linkedName);
            if (auto* error = std::get_if<FileError>(&file))
                made->failure = *error;
            return file;
        }));
    return replacement;
}

FileReplacement::FileReplacement(const PinnedFile& original, TemporaryNames& names, std::string linkedName,
                                 LineWriter writer)
    : original_(original), names_(names), made_(std::make_unique<Made>(Made{std::move(linkedName), std::nullopt})),
      writer_(std::move(writer)) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : original_(std::move(other.original_)), names_(other.names_), made_(std::move(other.made_)),
      writer_(std::move(other.writer_)), done_(other.done_) {
    other.done_ = true;
}

FileReplacement::~FileReplacement() {
    if (!done_ && !made_->linkedName.empty())
        unlinkat(original_.folder->fd(), made_->linkedName.c_str(), 0);
}

std::optional<FileError> FileReplacement::fail(int error) {
    if (!made_->linkedName.empty())
        unlinkat(original_.folder->fd(), made_->linkedName.c_str(), 0);
    made_->linkedName.clear();
    return FileError{original_.path, error};
}

std::optional<FileError> FileReplacement::writeOut() {
    if (auto failure = writer_->flushAndLetGo())
        return fail(failure->error);
    return std::nullopt;
}

std::optional<FileError> FileReplacement::commit() {
    done_ = true;
    const int folder = original_.folder->fd();
    if (auto failure = writer_->flush())
        return fail(failure->error);
    if (made_->linkedName.empty()) {
        // The anonymous file gets a name only now, so that a kill leaves nothing behind.
        for (int attempt = 0; attempt < kNameAttempts && made_->linkedName.empty(); ++attempt) {
            std::string name = names_.next();
            const int error = linkOpenFile(writer_->fd(), folder, name.c_str());
            if (error == 0)
                made_->linkedName = std::move(name);
            else if (error != EEXIST)
                return fail(error);
        }
        if (made_->linkedName.empty())
            return fail(EEXIST);
    }
    if (auto failure = writer_->close())
        return fail(failure->error);
    if (int error = checkStillPinned(original_))
        return fail(error);
    if (renameat(folder, made_->linkedName.c_str(), folder, original_.name.c_str()) != 0)
        return fail(errno);
    made_->linkedName.clear();
    return std::nullopt;
}

std::optional<FileError> FileReplacement::commitDurably() {
    if (auto failure = writeOut()) {
        done_ = true;
        return failure;
    }
    // Kept past the commit's close: a folder that cannot be opened is synced through its file system.
    FileHandle newFile(::dup(writer_->fd()));
    if (!newFile.isOpen() || fdatasync(newFile.fd()) != 0) {
        done_ = true;
        return fail(errno);
    }
    if (auto failure = commit())
        return failure;
    if (int error = syncFolder(*original_.folder, newFile))
        return FileError{original_.path, error};
    return std::nullopt;
}

std::optional<FileError> copyOver(const std::string& source, const PinnedFile& target, int targetFd,
                                  TemporaryNames& names) {
    struct stat status {};
    auto opened = openRegularFile(source, status);
    if (auto* error = std::get_if<FileError>(&opened))
        return *error;
    auto begun = FileReplacement::begin(target, targetFd, names);
    if (auto* error = std::get_if<FileError>(&begun))
        return *error;
    auto& replacement = std::get<FileReplacement>(begun);
    if (int error = replacement.writer().writeContentOf(std::get<FileHandle>(opened).fd()))
        return FileError{source, error};
    return replacement.commitDurably();
}

} // namespace files
