#include "support/TempFolder.h"

#include "sorvane/EarlierVisits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFirst = sorvane::kFirstVisit;

/// For each of `pages`, in their order, what the finder gives it.
std::vector<std::size_t> earlierVisits(const collect::PathList& pages) {
    sorvane::EarlierVisitFinder finder;
    std::vector<std::size_t> earlier;
    for (std::size_t page = 0; page < pages.size(); ++page)
        earlier.push_back(finder.visit(pages, page));
    return earlier;
}

/// Pages of a run, as overlapping rows, links and odd spellings reach them: each later visit of a
/// page is tied to the latest visit before it, and nothing else is.
TEST(EarlierVisits, tieEachLaterVisitToTheLatestBeforeItOfTheSamePage) {
    testing_support::TempFolder temp;
    const std::string root = temp.path();
    std::filesystem::create_directories(root + "/site/sub");
    std::filesystem::create_directories(root + "/other");
    std::filesystem::create_directory_symlink(root + "/site/sub", root + "/link");
    const collect::PathList pages = {
        root + "/site/a.html",     // 0
        root + "/site/sub/a.html", // 1: same name, another folder
        root + "/site//a.html",    // 2: page 0 again, by "//"
        root + "/link/a.html",     // 3: page 1 again, through a link to its folder
        root + "/other/a.html",    // 4
        root + "/gone/a.html",     // 5: a folder that cannot be looked at, known by its path
        root + "/gone/a.html",     // 6: page 5 again
        root + "/site/./a.html",   // 7: page 0 a third time
        root + "/site/sub/b.html", // 8
        "a.html",                  // 9: no folder at all
        "a.html",                  // 10
    };
    const std::vector<std::size_t> expected = {kFirst, kFirst, 0, 1, kFirst, kFirst, 5, 2, kFirst, kFirst, 9};
    EXPECT_EQ(earlierVisits(pages), expected);
}

TEST(EarlierVisits, leaveAManyPageRunOfDistinctPagesAllFirst) {
    testing_support::TempFolder temp;
    collect::PathList pages;
    for (int folder = 0; folder < 20; ++folder) {
        std::filesystem::create_directory(temp.path() + "/" + std::to_string(folder));
        for (int page = 0; page < 500; ++page)
            pages.push_back(temp.path() + "/" + std::to_string(folder) + "/" + std::to_string(page) + ".html");
    }
    const std::vector<std::size_t> earlier = earlierVisits(pages);
    EXPECT_EQ(std::count(earlier.begin(), earlier.end(), kFirst), static_cast<long>(pages.size()));
}

// Enough pages that the finder outgrows its first table several times between a page's visits.
TEST(EarlierVisits, findLaterVisitsAcrossAGrowingRun) {
    testing_support::TempFolder temp;
    std::filesystem::create_directory(temp.path() + "/site");
    constexpr std::size_t kPages = 5000;
    collect::PathList pages;
    for (const char* spelling : {"/site/", "/site//", "/./site/"}) {
        for (std::size_t page = 0; page < kPages; ++page)
            pages.push_back(temp.path() + spelling + std::to_string(page) + ".html");
    }
    const std::vector<std::size_t> earlier = earlierVisits(pages);
    for (std::size_t page = 0; page < kPages; ++page) {
        ASSERT_EQ(earlier[page], kFirst) << page;
        ASSERT_EQ(earlier[kPages + page], page) << page;
        ASSERT_EQ(earlier[2 * kPages + page], kPages + page) << page;
    }
}

} // namespace
