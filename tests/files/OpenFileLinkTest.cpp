#include "support/AsUser.h"
#include "support/TempFolder.h"

#include "files/FileHandle.h"
#include "files/OpenFileLink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

using namespace testing_support;

namespace {

/// How the file opened as a page loses its name before it is linked.
enum class Swap {
    MovedAside, ///< renamed to "aside.html", another file renamed to its name
    WrittenOver ///< another file renamed over it: it has no name left
};

/// Opens `page`, puts another file in its place, and links what was opened as "kept"; gives the
/// error number of the link.
int keepAfterSwap(const TempFolder& folder, const std::string& page, Swap swap) {
    files::FileHandle opened(::open(page.c_str(), O_RDONLY | O_CLOEXEC));
    files::FileHandle into(::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!opened.isOpen() || !into.isOpen())
        return -1;
    if (swap == Swap::MovedAside && rename(page.c_str(), folder.at("aside.html").c_str()) != 0)
        return -1;
    if (rename(folder.at("other.html").c_str(), page.c_str()) != 0)
        return -1;
    return files::linkOpenFile(opened.fd(), into.fd(), "kept");
}

TEST(OpenFileLink, namesTheVeryFileOpenWhateverHasTakenItsName) {
    TempFolder folder;
    const std::string page = folder.write("page.html", "read\r\n");
    folder.write("other.html", "swapped in\r\n");
    ASSERT_EQ(keepAfterSwap(folder, page, Swap::MovedAside), 0);
    EXPECT_EQ(readBytes(folder.at("kept")), "read\r\n");
    EXPECT_EQ(readBytes(page), "swapped in\r\n");
}

TEST(OpenFileLink, namesTheVeryFileForAnOrdinaryUserToo) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    TempFolder folder;
    const std::string page = folder.write("page.html", "read\r\n");
    folder.write("other.html", "swapped in\r\n");
    giveToNobody(folder.path());
    // An ordinary user may not link a descriptor directly and goes through /proc.
    EXPECT_EQ(runAsNobody([&] { return keepAfterSwap(folder, page, Swap::MovedAside); }), 0);
    EXPECT_EQ(readBytes(folder.at("kept")), "read\r\n");
}

TEST(OpenFileLink, leavesANameThatIsTaken) {
    TempFolder folder;
    const std::string page = folder.write("page.html", "read\r\n");
    folder.write("other.html", "swapped in\r\n");
    folder.write("kept", "already here\r\n");
    EXPECT_EQ(keepAfterSwap(folder, page, Swap::MovedAside), EEXIST);
    EXPECT_EQ(readBytes(folder.at("kept")), "already here\r\n");
}

TEST(OpenFileLink, cannotNameAFileThatHasNoNameLeft) {
    TempFolder folder;
    const std::string page = folder.write("page.html", "read\r\n");
    folder.write("other.html", "swapped in\r\n");
    EXPECT_EQ(keepAfterSwap(folder, page, Swap::WrittenOver), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(folder.at("kept")));
}

} // namespace
