#include "support/TempFolder.h"

#include "files/PinnedFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

int errorOf(const std::variant<std::shared_ptr<const files::FileHandle>, int>& opened) {
    const int* error = std::get_if<int>(&opened);
    return error ? *error : 0;
}

/// A root whose sub-folder "a/b" holds a page, a folder outside it with a page of the same name,
/// and a link to the root, as a user may name a list's folder.
class FolderOpenerTest : public testing::Test {
protected:
    FolderOpenerTest() {
        page_ = tree_.write("root/a/b/page.html", "inside");
        outside_ = tree_.write("outside/b/page.html", "outside");
        EXPECT_EQ(symlink(tree_.at("root").c_str(), tree_.at("named").c_str()), 0);
    }

    TempFolder tree_;
    std::string page_;
    std::string outside_;
};

TEST_F(FolderOpenerTest, reachesFoldersBelowARootNamedThroughALink) {
    files::FolderOpener folders({tree_.at("named") + "/"});
    EXPECT_EQ(errorOf(folders.open(tree_.at("named/a/b"))), 0);
    EXPECT_EQ(errorOf(folders.open(tree_.at("named"))), 0);
    auto opened = files::openPinned(tree_.at("named/a/b/page.html"), folders);
    ASSERT_TRUE(std::holds_alternative<files::OpenedPinnedFile>(opened));
}

TEST_F(FolderOpenerTest, aFolderSwappedForALinkBelowTheRootLeadsNowhere) {
    files::FolderOpener folders({tree_.at("root")});
    // Someone renames a folder on the way and puts a link to another tree in its place.
    ASSERT_EQ(rename(tree_.at("root/a").c_str(), tree_.at("root/a.old").c_str()), 0);
    ASSERT_EQ(symlink(tree_.at("outside").c_str(), tree_.at("root/a").c_str()), 0);
    EXPECT_EQ(errorOf(folders.open(tree_.at("root/a/b"))), ELOOP);
    auto opened = files::openPinned(tree_.at("root/a/b/page.html"), folders);
    ASSERT_TRUE(std::holds_alternative<files::FileError>(opened));
    EXPECT_EQ(std::get<files::FileError>(opened).error, ELOOP);
    // Without roots, only the last component is guarded: the page outside is reached.
    files::FolderOpener unguarded;
    EXPECT_EQ(errorOf(unguarded.open(tree_.at("root/a/b"))), 0);
}

TEST_F(FolderOpenerTest, aFolderUnderNoRootAndAWayUpAreRefused) {
    files::FolderOpener folders({tree_.at("root/a")});
    EXPECT_EQ(errorOf(folders.open(tree_.at("outside/b"))), EXDEV);
    EXPECT_EQ(errorOf(folders.open(tree_.at("root/a/../../outside/b"))), EXDEV);
    EXPECT_EQ(errorOf(folders.open(tree_.at("root/ab"))), EXDEV); // a name that only begins like the root
}

TEST_F(FolderOpenerTest, theLongestRootThatHoldsTheFolderIsTheOneWalkedFrom) {
    files::FolderOpener folders({tree_.at("root"), tree_.at("root/a/b")});
    ASSERT_EQ(rename(tree_.at("root/a").c_str(), tree_.at("root/gone").c_str()), 0);
    // The deeper root was opened when the opener was made and still leads to its folder.
    EXPECT_EQ(errorOf(folders.open(tree_.at("root/a/b"))), 0);
    EXPECT_EQ(errorOf(folders.open(tree_.at("root/a"))), ENOENT);
}

} // namespace
