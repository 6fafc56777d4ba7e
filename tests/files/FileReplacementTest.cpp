/*
 * Exercises replacing a file by a new one written beside it: the target keeps its old content
 * until commit(), and afterwards has the new content with its former mode, access list and
 * attributes. A helper opens the target, begins the replacement, writes one line and commits, so
 * most tests only set up a file and inspect the folder afterwards. Refusals are checked as closely
 * as successes, including that no extra file remains. The last tests cover the temporary names,
 * which must tell their owner and separate leftovers from names in use.
 */
#include "support/AccessList.h"
#include "support/AsUser.h"
#include "support/TempFolder.h"

#include "files/FileReplacement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// Counts hidden names too, while "." and ".." are left out by the iterator. A temporary file that
// stayed behind therefore raises the count above 1.
std::size_t entriesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

/// A file opened as a run opens it, ready to be replaced.
class OpenedTarget {
public:
    // A failed opening leaves opened_ empty and keeps the error number. begin() and copyFrom() use
    // opened_ directly, so they may be called only when openError() is 0.
    explicit OpenedTarget(const std::string& path, const std::string& programFolder = "/nonexistent/program")
        : names_(files::ProgramFolder(programFolder)) {
        auto opened = files::openPinned(path, folders_);
        if (auto* error = std::get_if<files::FileError>(&opened))
            error_ = error->error;
        else
            opened_ = std::move(std::get<files::OpenedPinnedFile>(opened));
    }

    int openError() const { return error_; }

    std::variant<files::FileReplacement, files::FileError> begin() {
        return files::FileReplacement::begin(opened_->pinned, opened_->file.fd(), names_);
    }

    std::optional<files::FileError> copyFrom(const std::string& source) {
        return files::copyOver(source, opened_->pinned, opened_->file.fd(), names_);
    }

    /// Replaces the content by `line`; gives the failure, if any.
    std::optional<files::FileError> replaceBy(const std::string& line) {
        auto begun = begin();
        if (auto* error = std::get_if<files::FileError>(&begun))
            return *error;
        auto& replacement = std::get<files::FileReplacement>(begun);
        replacement.writer().writeLine(line);
        return replacement.commit();
    }

private:
    files::FolderOpener folders_;
    files::TemporaryNames names_;
    std::optional<files::OpenedPinnedFile> opened_;
    int error_ = 0;
};

TEST(FileReplacement, replacesTheContentAndKeepsThePermissionBits) {
    TempFolder folder;
    std::string target = folder.write("page.html", "old\r\n");
    // 02640 carries the set-group-ID bit, so the comparison below uses 07777: a mask of 0777 would
    // not notice its loss.
    chmod(target.c_str(), 02640);
    EXPECT_FALSE(OpenedTarget(target).replaceBy("new"));
    // The new line ends in "\r\n" though only "new" was written: the writer takes the line ending
    // from the old content.
    EXPECT_EQ(readBytes(target), "new\r\n");
    struct stat status {};
    stat(target.c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 02640u);
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

TEST(FileReplacement, withoutCommitTheTargetStaysAndNothingIsLeftBehind) {
    TempFolder folder;
    std::string target = folder.write("page.html", "old\r\n");
    {
        OpenedTarget opened(target);
        auto begun = opened.begin();
        std::get<files::FileReplacement>(begun).writer().writeLine("half written");
    }
    EXPECT_EQ(readBytes(target), "old\r\n");
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

TEST(FileReplacement, aSymbolicLinkIsNotOpened) {
    TempFolder folder;
    std::string real = folder.write("real/page.html", "old\r\n");
    std::string link = folder.at("link.html");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    // ELOOP is the error for a link met where links must not be followed. The test would otherwise
    // replace a file outside the place that the name suggests.
    EXPECT_EQ(OpenedTarget(link).openError(), ELOOP);
    EXPECT_EQ(readBytes(real), "old\r\n");
}

TEST(FileReplacement, aFileSwappedForALinkAfterItWasOpenedIsLeftAndTheLinkedFileKeepsItsContent) {
    TempFolder folder;
    std::string page = folder.write("site/page.html", "old\r\n");
    std::string outside = folder.write("outside/secret.conf", "secret\n");
    OpenedTarget opened(page);
    auto begun = opened.begin();
    auto& replacement = std::get<files::FileReplacement>(begun);
    replacement.writer().writeLine("new");
    // The link is made under another name and renamed over the page, so the page's name leads to
    // something at each moment. By then the replacement has begun and must notice at commit() that
    // the name no longer leads to the file it opened.
    std::string swap = folder.at("site/swap");
    ASSERT_EQ(symlink(outside.c_str(), swap.c_str()), 0);
    ASSERT_EQ(rename(swap.c_str(), page.c_str()), 0);

    auto failure = replacement.commit();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error, files::kFileSwapped);
    EXPECT_EQ(failure->path, page);
    EXPECT_EQ(readBytes(outside), "secret\n");
    struct stat status {};
    ASSERT_EQ(lstat(page.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    // The one entry is the link itself: the rename used up "swap", and the failed commit left no
    // temporary file, although the replacement object still exists here.
    EXPECT_EQ(entriesIn(folder.at("site")), 1u);
}

TEST(FileReplacement, aNameOfTheLongestLengthIsReplaced) {
    TempFolder folder;
    // 250 letters and ".html" make 255 bytes, the longest file name that common Linux file systems
    // take. A temporary name made by adding to the target's name would be too long.
    std::string name(250, 'n');
    std::string target = folder.write(name + ".html", "old\r\n");
    EXPECT_FALSE(OpenedTarget(target).replaceBy("new"));
    EXPECT_EQ(readBytes(target), "new\r\n");
}

TEST(FileReplacement, theAccessControlListAndUserAttributesAreCarriedOver) {
    TempFolder folder;
    std::string target = folder.write("page.html", "old\r\n");
    chmod(target.c_str(), 0660);
    const std::string_view acl = kAccessListWithNobody;
    // Both attributes are set before the replacement, and the test is skipped where the file
    // system refuses them, as it then has nothing to carry over.
    if (setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        setxattr(target.c_str(), "user.origin", "cms", 3, 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no access control lists or user attributes: "
                     << std::strerror(errno);

    EXPECT_FALSE(OpenedTarget(target).replaceBy("new"));
    EXPECT_EQ(readBytes(target), "new\r\n");
    char value[256];
    ssize_t size = getxattr(target.c_str(), "system.posix_acl_access", value, sizeof value);
    ASSERT_EQ(size, static_cast<ssize_t>(acl.size()));
    EXPECT_EQ(std::string_view(value, acl.size()), acl);
    size = getxattr(target.c_str(), "user.origin", value, sizeof value);
    // A failed getxattr gives -1, which is turned into length 0, so a lost attribute shows up as
    // an empty string against "cms".
    EXPECT_EQ(std::string(value, size > 0 ? static_cast<std::size_t>(size) : 0), "cms");
    struct stat status {};
    stat(target.c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0660u);
}

struct ModeCase {
    mode_t mode;
    mode_t umask;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << std::oct << "mode 0" << c.mode << " umask 0" << c.umask;
}

class KeptMode : public testing::TestWithParam<ModeCase> {};

/// The new file is made asking for the old bits, and set again only where it did not get them.
TEST_P(KeptMode, theNewFileHasTheOldPermissionBitsWhateverTheUmask) {
    TempFolder folder;
    std::string target = folder.write("page.html", "old\r\n");
    ASSERT_EQ(chmod(target.c_str(), GetParam().mode), 0);
    // The umask belongs to the whole process, so it is put back right after the replacement and
    // before any check that could leave the test early. The result is kept in a variable for this
    // reason.
    const mode_t before = umask(GetParam().umask);
    const auto failure = OpenedTarget(target).replaceBy("new");
    umask(before);
    EXPECT_FALSE(failure);
    EXPECT_EQ(readBytes(target), "new\r\n");
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, GetParam().mode);
}

// With mode 0664 and umask 022 a new file gets only 0644 and needs the group's write bit set
// again; 0666 under 077 begins as 0600. With 0644 and 022 nothing is lost. The rows with a fourth
// digit check the special bits as well.
INSTANTIATE_TEST_SUITE_P(Cases, KeptMode,
                         testing::Values(ModeCase{0644, 022}, ModeCase{0664, 022}, ModeCase{0666, 077},
                                         ModeCase{0600, 0}, ModeCase{0755, 027}, ModeCase{0444, 022}, ModeCase{0, 022},
                                         ModeCase{04755, 022}, ModeCase{01644, 022}, ModeCase{02640, 0}));

/// A folder's default access control list is given to every file made in it; the new page of a
/// page that had none must not keep it, nor the bits it narrowed.
TEST(FileReplacement, aPageWithoutAnAccessListTakesNoneFromItsFolder) {
    TempFolder folder;
    std::string target = folder.write("page.html", "old\r\n");
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    const std::string_view acl = kAccessListWithNobody;
    // Set after the page was written, because a file made later would inherit the list and the
    // page would no longer be one without a list of its own.
    if (setxattr(folder.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no access control lists: " << std::strerror(errno);

    EXPECT_FALSE(OpenedTarget(target).replaceBy("new"));
    EXPECT_EQ(readBytes(target), "new\r\n");
    char value[256];
    EXPECT_EQ(getxattr(target.c_str(), "system.posix_acl_access", value, sizeof value), -1);
    // ENODATA says that the attribute is absent, which a file system without support for access
    // lists would not answer.
    EXPECT_EQ(errno, ENODATA);
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST(FileReplacement, copyOverLeavesTheSource) {
    TempFolder folder;
    std::string source = folder.write("sum.html", "a\r\nb\r\n");
    std::string existing = folder.write("page.html", "old");
    // The source's bytes arrive as they are: the old content had no line ending at all, yet the
    // copy has the source's "\r\n" endings.
    EXPECT_FALSE(OpenedTarget(existing).copyFrom(source));
    EXPECT_EQ(readBytes(existing), "a\r\nb\r\n");
    EXPECT_EQ(readBytes(source), "a\r\nb\r\n");
}

TEST(FileReplacement, aReadOnlyFileOrFolderIsRefusedAndLeftAsItWas) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    TempFolder folder;
    std::string readOnlyFile = folder.write("ro/page.html", "old\r\n");
    std::string inLockedFolder = folder.write("locked/page.html", "old\r\n");
    giveToNobody(folder.path());
    chmod(readOnlyFile.c_str(), 0444);
    chmod(folder.at("locked").c_str(), 0555);
    // The first target is read-only in a folder that may be written, where a rename alone would
    // succeed; the refusal has to come from the file's own mode. The second lies in a folder where
    // no new file can be made.
    for (const std::string& target : {readOnlyFile, inLockedFolder}) {
        int result = runAsNobody([&] {
            auto failure = OpenedTarget(target).replaceBy("new");
            // Only a refusal with EACCES gives 0. Success, or another error, gives 1 and fails the
            // check outside.
            return failure && failure->error == EACCES ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << target;
        EXPECT_EQ(readBytes(target), "old\r\n");
    }
    EXPECT_EQ(entriesIn(folder.at("locked")), 1u);
}

TEST(FileReplacement, anOrdinaryUserReplacesAFileOfTheirOwn) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    TempFolder folder;
    const std::string target = folder.write("page.html", "old\r\n");
    giveToNobody(folder.path());
    // The new file is anonymous until it is named through /proc, which an ordinary user must use.
    EXPECT_EQ(runAsNobody([&] { return OpenedTarget(target).replaceBy("new") ? 1 : 0; }), 0);
    EXPECT_EQ(readBytes(target), "new\r\n");
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    // The new file is made by the ordinary user, so it must belong to that user, as the old one
    // did.
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

TEST(TemporaryNames, haveOneShortLengthAndTellTheirOwner) {
    files::TemporaryNames mine(files::ProgramFolder("/opt/sorvane"));
    files::TemporaryNames theirs(files::ProgramFolder("/opt/other"));
    std::string first = mine.next();
    std::string second = mine.next();
    EXPECT_NE(first, second);
    // The length does not depend on the program's folder, and staying below 32 keeps the name
    // valid however long the target's own name is.
    EXPECT_EQ(first.size(), theirs.next().size());
    EXPECT_LT(first.size(), 32u);
    EXPECT_TRUE(files::TemporaryNames::isTemporary(first));
    // Both owners' names have the form of a temporary one; isOwn() is what tells whose folder a
    // name was made for.
    EXPECT_TRUE(mine.isOwn(first));
    EXPECT_FALSE(theirs.isOwn(first));
    for (const char* name : {".~", "page.html", ".page.html.1234-abc", ".~0123456789abcdef01234g"})
        EXPECT_FALSE(files::TemporaryNames::isTemporary(name)) << name;
}

// A folder listed while the run writes new files in it removes what an earlier program left,
// never a new file of its own.
TEST(TemporaryNames, tellLeftoversFromTheNamesTheyGave) {
    files::TemporaryNames mine(files::ProgramFolder("/opt/sorvane"));
    files::TemporaryNames theirs(files::ProgramFolder("/opt/other"));
    const std::string given = mine.next();
    // Skips the leading ".~" and takes the eight characters that mark the owner. With twelve more
    // digits they form names that look like this owner's but were not given by this object.
    const std::string tag = given.substr(2, 8);
    EXPECT_FALSE(mine.isLeftover(given));
    EXPECT_FALSE(mine.isLeftover(mine.next()));
    // The same folder's names, made by a program with another process number.
    EXPECT_TRUE(mine.isLeftover(".~" + tag + "fffffff00000"));
    EXPECT_TRUE(mine.isLeftover(".~" + tag + "000000000001"));
    // A name from another program's folder is not a leftover here, even though it is temporary:
    // that program may still be writing the file.
    EXPECT_FALSE(mine.isLeftover(theirs.next()));
    EXPECT_FALSE(mine.isLeftover("page.html"));
}

} // namespace
