/*
 * Exercises replacing a file's content as a whole: begin() gives either a replacement or an error,
 * lines go to its writer, and commit() puts them in the target's place. A replacement destroyed
 * without commit must leave the target alone. Real files in a temporary folder are compared byte
 * for byte, and folder entries are counted to catch leftovers.
 */
#include "support/AsUser.h"
#include "support/TempFolder.h"

#include "store/FileReplacement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

std::size_t entriesIn(const std::string& folder) {
    std::size_t count = 0;
    // Counts direct children, without descending; "." and ".." are not reported by the iterator.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST(FileReplacement, replacesTheContentAndKeepsThePermissionBits) {
    TempFolder folder;
    std::string target = folder.write("page.html", "old\r\n");
    chmod(target.c_str(), 0640);
    auto begun = store::FileReplacement::begin(target);
    auto& replacement = std::get<store::FileReplacement>(begun);
    replacement.writer().writeLine("new");
    // commit() returns something that tests true on an error, so false means success.
    EXPECT_FALSE(replacement.commit());
    EXPECT_EQ(readBytes(target), "new\r\n");
    struct stat status {};
    stat(target.c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // A single entry shows that no working file stays beside the target after the commit.
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

TEST(FileReplacement, withoutCommitTheTargetStaysAndNothingIsLeftBehind) {
    TempFolder folder;
    std::string target = folder.write("page.html", "old\r\n");
    {
        // The enclosing block destroys the uncommitted replacement before the checks below look at
        // the folder.
        auto begun = store::FileReplacement::begin(target);
        std::get<store::FileReplacement>(begun).writer().writeLine("half written");
    }
    EXPECT_EQ(readBytes(target), "old\r\n");
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

TEST(FileReplacement, followsASymbolicLinkToTheRealFile) {
    TempFolder folder;
    std::string real = folder.write("real/page.html", "old\r\n");
    std::string link = folder.at("link.html");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    auto begun = store::FileReplacement::begin(link);
    auto& replacement = std::get<store::FileReplacement>(begun);
    replacement.writer().writeLine("new");
    EXPECT_FALSE(replacement.commit());
    struct stat status {};
    // lstat looks at the link itself; stat would follow it and could not tell whether the link had
    // been replaced by a regular file.
    lstat(link.c_str(), &status);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(readBytes(real), "new\r\n");
}

TEST(FileReplacement, copyOverLeavesTheSourceAndCreatesAMissingTarget) {
    TempFolder folder;
    std::string source = folder.write("sum.html", "a\r\nb\r\n");
    std::string existing = folder.write("page.html", "old");
    EXPECT_FALSE(store::copyOver(source, existing));
    EXPECT_FALSE(store::copyOver(source, folder.at("fresh.html")));
    EXPECT_EQ(readBytes(existing), "a\r\nb\r\n");
    EXPECT_EQ(readBytes(folder.at("fresh.html")), "a\r\nb\r\n");
    EXPECT_EQ(readBytes(source), "a\r\nb\r\n");
}

TEST(FileReplacement, aReadOnlyFileOrFolderIsRefusedAndLeftAsItWas) {
    // Root passes over permission bits, so the refusal can be seen only from an ordinary user's
    // side, and becoming one needs root.
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    TempFolder folder;
    std::string readOnlyFile = folder.write("ro/page.html", "old\r\n");
    std::string inLockedFolder = folder.write("locked/page.html", "old\r\n");
    giveToNobody(folder.path());
    chmod(readOnlyFile.c_str(), 0444);
    // Mode 0555 stops new entries in the folder, while the file inside keeps its own mode.
    chmod(folder.at("locked").c_str(), 0555);
    for (const std::string& target : {readOnlyFile, inLockedFolder}) {
        // The callback gives 0 for a refusal, either EACCES from begin() or an error from
        // commit(); 1 means the commit went through and 2 that begin() failed for another reason.
        int result = runAsNobody([&] {
            auto begun = store::FileReplacement::begin(target);
            if (auto* error = std::get_if<store::FileError>(&begun))
                return error->error == EACCES ? 0 : 2;
            return std::get<store::FileReplacement>(begun).commit() ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << target;
        EXPECT_EQ(readBytes(target), "old\r\n");
    }
    EXPECT_EQ(entriesIn(folder.at("locked")), 1u);
}

} // namespace
