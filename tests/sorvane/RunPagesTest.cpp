#include "support/TempFolder.h"

#include "sorvane/RunPages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kFirst = sorvane::kFirstVisit;

// A reading thread that starts before the walk has found anything is woken by the pages it
// waits for; the last page is never handed out, as the run puts it in place itself.
TEST(RunPages, handEachPageToAWaitingReaderAndWithholdTheLast) {
    testing_support::TempFolder temp;
    std::filesystem::create_directory(temp.path() + "/site");
    const std::string site = temp.path() + "/site/";
    sorvane::RunPages pages;
    std::optional<sorvane::RunPages::Page> third;
    std::jthread reader([&] { third = pages.waitFor(2, 2); });
    std::vector<std::string> firstFolder = {site + "a.html", site + "b.html", site + "c.html"};
    pages.add(firstFolder);
    // The same folder again, by another spelling: its page a is visited a second time.
    std::vector<std::string> secondFolder = {temp.path() + "/site//a.html", site + "d.html"};
    pages.add(secondFolder);
    reader.join();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->path, site + "c.html");
    EXPECT_FALSE(third->laterVisit);
    const auto again = pages.waitFor(3, 3);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->laterVisit);
    pages.finish();
    EXPECT_FALSE(pages.waitFor(4, 4));
    EXPECT_FALSE(pages.waitFor(7, 7));
    EXPECT_EQ(pages.paths().size(), 5u);
    EXPECT_EQ(pages.earlier(), (std::vector<std::size_t>{kFirst, kFirst, kFirst, 0, kFirst}));
}

// A reader that takes pages in a row waits for the whole row, or for the end of the walk.
TEST(RunPages, aReaderWaitingThroughARowGetsItsPageOnceTheRowIsKnownOrTheWalkEnds) {
    testing_support::TempFolder temp;
    std::filesystem::create_directory(temp.path() + "/site");
    const std::string site = temp.path() + "/site/";
    sorvane::RunPages pages;
    std::optional<sorvane::RunPages::Page> first, fifth;
    std::atomic<bool> fifthGiven = false;
    std::jthread firstReader([&] { first = pages.waitFor(0, 3); });
    std::jthread fifthReader([&] {
        fifth = pages.waitFor(4, 7);
        fifthGiven = true;
    });
    for (const char* name : {"0", "1", "2", "3", "4", "5", "6"})
        pages.add({site + name + ".html"});
    firstReader.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, site + "0.html");
    EXPECT_FALSE(fifthGiven) << "page 7 is not known yet";
    pages.finish();
    fifthReader.join();
    ASSERT_TRUE(fifth);
    EXPECT_EQ(fifth->path, site + "4.html");
}

TEST(RunPages, aWalkThatFindsNothingLetsEveryWaitingReaderGo) {
    sorvane::RunPages pages;
    std::vector<std::optional<sorvane::RunPages::Page>> got(3);
    {
        std::vector<std::jthread> readers;
        for (std::size_t i = 0; i < got.size(); ++i)
            readers.emplace_back([&, i] { got[i] = pages.waitFor(i * 16, i * 16); });
        pages.finish();
    }
    for (const auto& page : got)
        EXPECT_FALSE(page);
}

} // namespace
