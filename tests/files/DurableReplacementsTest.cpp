/*
 * Checks that finished replacements are gathered into groups and put in place together, and that
 * the size of a group follows the limit of open files. Replacements are prepared one by one and
 * handed over under a tag. A full group goes in place within add(), the rest within finish(), and
 * until then the old content stays readable under the page's name.
 */
#include "support/TempFolder.h"

#include "files/DurableReplacements.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace testing_support;

namespace {

TEST(DurableReplacements, aGroupGoesInPlaceWhenFullAndFinishPutsTheRest) {
    TempFolder folder;
    files::FolderOpener folders;
    files::TemporaryNames names{files::ProgramFolder("/nonexistent/program")};
    std::vector<std::string> pages;
    for (int page = 0; page < 5; ++page)
        pages.push_back(folder.write("p" + std::to_string(page) + ".html", "old\r\n"));

    files::DurableReplacements replacements(3);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        // The opened file lasts only for this turn of the loop, while pages 3 and 4 are put in
        // place later, by finish(). The replacement has to keep what it needs until then.
        auto opened = std::get<files::OpenedPinnedFile>(files::openPinned(pages[page], folders));
        auto begun = files::FileReplacement::begin(opened.pinned, opened.file.fd(), names);
        auto& replacement = std::get<files::FileReplacement>(begun);
        replacement.writer().writeLine("new " + std::to_string(page));
        // The empty result means that nothing failed, also for page 2, whose add() fills the group
        // of three and puts it in place.
        EXPECT_TRUE(replacements.add(page * 10, std::move(replacement)).empty());
    }
    // Tags 0, 10 and 20 filled the first group; 30 and 40 wait.
    for (std::size_t page = 0; page < pages.size(); ++page) {
        EXPECT_EQ(replacements.holds(page * 10), page >= 3) << page;
        EXPECT_EQ(readBytes(pages[page]), page < 3 ? "new " + std::to_string(page) + "\r\n" : "old\r\n") << page;
    }
    // Tag 35 was never added; it lies between two tags that wait, so only an exact match may
    // count.
    EXPECT_FALSE(replacements.holds(35));
    EXPECT_TRUE(replacements.finish().empty());
    for (std::size_t page = 0; page < pages.size(); ++page) {
        EXPECT_FALSE(replacements.holds(page * 10));
        EXPECT_EQ(readBytes(pages[page]), "new " + std::to_string(page) + "\r\n");
    }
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
