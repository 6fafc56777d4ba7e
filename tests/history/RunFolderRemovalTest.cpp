/*
 * Checks on real temporary folders that removing one run's folder deletes what is inside it, while
 * a neighbouring run and the targets of symbolic links survive.
 */
#include "support/TempFolder.h"

#include "history/RunFolderRemoval.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>

using namespace testing_support;

namespace {

struct FolderCase {
    const char* name;
    std::size_t files;
};

class RunFolderRemoval : public testing::TestWithParam<FolderCase> {};

// Many files go on several threads, a few on one: either way the folder goes whole, a folder
// within it too, and a link in it goes without what it points to.
TEST_P(RunFolderRemoval, removesTheFolderWithAllItHoldsAndNothingElse) {
    TempFolder program;
    TempFolder elsewhere;
    const std::string run = program.folder("history/7");
    for (std::size_t i = 1; i <= GetParam().files; ++i)
        program.write("history/7/" + std::to_string(i), "old page " + std::to_string(i));
    program.write("history/7/within/stray", "x");
    const std::string outside = elsewhere.write("page.html", "a page of the site");
    // The name is appended directly to `run`, so the link lies inside the folder only if that path
    // ends in a slash; otherwise it would become a sibling called `7link`.
    ASSERT_EQ(symlink(outside.c_str(), (run + "link").c_str()), 0);
    const std::string otherRun = program.write("history/6/1", "another run");

    history::removeRunFolder(program.at("history/7"));

    EXPECT_FALSE(std::filesystem::exists(program.at("history/7")));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(otherRun));
}

// The name becomes the test's suffix, as in `/few`, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, RunFolderRemoval,
                         testing::Values(FolderCase{"few", 3}, FolderCase{"many", 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunFolderRemovalOfALink, aLinkInPlaceOfTheFolderGoesWithoutWhatItPointsTo) {
    TempFolder program;
    TempFolder elsewhere;
    const std::string kept = elsewhere.write("1", "not the history's");
    // Only the parent is made, because symlink fails if `history/7` already exists.
    program.folder("history");
    ASSERT_EQ(symlink(elsewhere.path().c_str(), program.at("history/7").c_str()), 0);

    history::removeRunFolder(program.at("history/7"));

    // symlink_status looks at the link itself; a plain exists would follow it and miss a link left
    // dangling.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(program.at("history/7"))));
    EXPECT_TRUE(std::filesystem::exists(kept));
}

} // namespace
