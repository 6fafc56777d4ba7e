#include "support/TempFolder.h"

#include "files/DurableReplacements.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>

using namespace testing_support;

namespace {

/// Pages of "old" in a folder of their own, and what it takes to replace them.
class OldPages {
public:
    explicit OldPages(int count) {
        for (int page = 0; page < count; ++page)
            paths_.push_back(folder_.write("p" + std::to_string(page) + ".html", "old\r\n"));
    }

    const std::vector<std::string>& paths() const { return paths_; }
    const TempFolder& folder() const { return folder_; }

    /// Adds the replacement of page `page` by `line` to `replacements` under `tag`; gives the failures.
    std::vector<files::DurableReplacements::Failure> replace(files::DurableReplacements& replacements,
                                                             std::size_t page, std::size_t tag, const std::string& line) {
        auto opened = std::get<files::OpenedPinnedFile>(files::openPinned(paths_[page], folders_));
        auto begun = files::FileReplacement::begin(opened.pinned, opened.file.fd(), names_);
        auto& replacement = std::get<files::FileReplacement>(begun);
        replacement.writer().writeLine(line);
        return replacements.add(tag, std::move(replacement));
    }

private:
    TempFolder folder_;
    files::FolderOpener folders_;
    files::TemporaryNames names_{files::ProgramFolder("/nonexistent/program")};
    std::vector<std::string> paths_;
};

struct GroupCase {
    const char* name;
    files::DurableReplacements::Syncing syncing;
    std::size_t inPlaceBeforeFinish; // of seven pages in groups of three
};

class DurableGroups : public testing::TestWithParam<GroupCase> {};

// In turn, each full group goes in place at once; syncing ahead, a full group is synced while the
// next one gathers and goes in place once that one is full. Either way finish puts the rest.
TEST_P(DurableGroups, goInPlaceInTheirOrderAndFinishPutsTheRest) {
    OldPages old(7);
    const std::vector<std::string>& pages = old.paths();
    files::DurableReplacements replacements(3, GetParam().syncing);
    for (std::size_t page = 0; page < pages.size(); ++page)
        EXPECT_TRUE(old.replace(replacements, page, page * 10, "new " + std::to_string(page)).empty());
    const std::size_t inPlace = GetParam().inPlaceBeforeFinish;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        EXPECT_EQ(replacements.holds(page * 10), page >= inPlace) << page;
        EXPECT_EQ(readBytes(pages[page]), page < inPlace ? "new " + std::to_string(page) + "\r\n" : "old\r\n") << page;
    }
    EXPECT_FALSE(replacements.holds(35));
    EXPECT_TRUE(replacements.finish().empty());
    for (std::size_t page = 0; page < pages.size(); ++page) {
        EXPECT_FALSE(replacements.holds(page * 10));
        EXPECT_EQ(readBytes(pages[page]), "new " + std::to_string(page) + "\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Syncing, DurableGroups,
                         testing::Values(GroupCase{"inTurn", files::DurableReplacements::Syncing::InTurn, 6},
                                         GroupCase{"ahead", files::DurableReplacements::Syncing::Ahead, 3}),
                         [](const auto& info) { return info.param.name; });

// Replacements let go of with a group still being synced change nothing and leave nothing.
TEST(DurableReplacements, replacementsLetGoOfMidSyncLeaveTheirFilesAsTheyWere) {
    OldPages old(4);
    {
        files::DurableReplacements replacements(2, files::DurableReplacements::Syncing::Ahead);
        for (std::size_t page = 0; page < 3; ++page)
            EXPECT_TRUE(old.replace(replacements, page, page, "new").empty());
    }
    for (const std::string& page : old.paths())
        EXPECT_EQ(readBytes(page), "old\r\n") << page;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(old.folder().path()), {}), 4) << "no file left behind";
}

/// Sets the soft limit of open files for a test and gives the old one back after it.
class OpenFileLimit {
public:
    OpenFileLimit() { getrlimit(RLIMIT_NOFILE, &saved_); }
    ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    rlim_t hard() const { return saved_.rlim_max; }
    bool set(rlim_t soft) {
        // Starts from the saved limits so that the hard one stays as it is. A process may raise
        // its soft limit up to the hard one without privileges, and the destructor can thus
        // restore it.
        rlimit limit = saved_;
        limit.rlim_cur = soft;
        return setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }

private:
    rlimit saved_{};
};

TEST(DurableReplacements, groupsAreLargeOnlyWhereManyFilesMayBeOpen) {
    OpenFileLimit limit;
    ASSERT_TRUE(limit.set(1024));
    EXPECT_EQ(files::DurableReplacements::groupSizeForOpenFiles(), files::DurableReplacements::kGroupSize);
    // Without a hard limit 65536 serves as the high value. Below 8192 the test is skipped, and the
    // destructor still gives the old limit back.
    const rlim_t many = limit.hard() == RLIM_INFINITY ? 65536 : limit.hard();
    if (many < 8192)
        GTEST_SKIP() << "the hard limit of open files (" << many << ") allows no large groups";
    ASSERT_TRUE(limit.set(many));
    EXPECT_EQ(files::DurableReplacements::groupSizeForOpenFiles(), files::DurableReplacements::kLargeGroupSize);
}

} // namespace
