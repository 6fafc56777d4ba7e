#include "ListRunFixture.h"
#include "RecordingRunSink.h"

#include "sorvane/EarlierVisits.h"
#include "sorvane/PageCounting.h"

#include <unistd.h>

using sorvane::FileProblem;
using sorvane::RunCounts;

namespace {

const std::string kBlock = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";

class RunCountsTest : public ListRunFixture {
protected:
    RunCounts countsOf(const sorvane::ListSettings& list) {
        RecordingRunSink sink;
        auto held = testing_support::holdProgramFolder(program_folder_);
        sorvane::ReplacementRun run(store_, program_folder_, held, sink);
        run.renewal(list);
        return run.counts();
    }
};

TEST_F(RunCountsTest, eachPageCountsOnceByWhatTheRunDidToIt) {
    tree_.write("site/a.html", kBlock);
    tree_.write("site/b.html", kBlock);
    tree_.write("site/plain.html", "no block here\r\n");
    tree_.write("site/open.html", "<!-- start -->\r\nno end\r\n");
    ASSERT_EQ(symlink(tree_.at("site/a.html").c_str(), tree_.at("site/link.html").c_str()), 0);
    auto list = settings();
    // Two rows over the same folder: the run visits each page twice, and counts it once.
    list.folderRows = {{tree_.path() + "/site/", "含む"}, {tree_.path() + "/site/", "含まない"}};
    EXPECT_EQ(countsOf(list), (RunCounts{2, 1, 2}));
}

TEST_F(RunCountsTest, aRunThatFindsNoBlockUpdatesNothing) {
    tree_.write("one.html", "nothing\r\n");
    tree_.write("two.html", "");
    EXPECT_EQ(countsOf(settings()), (RunCounts{0, 2, 0}));
}

TEST_F(RunCountsTest, aRefusedRunCountsNoPage) {
    tree_.write("page.html", kBlock);
    auto list = settings();
    list.endCode.clear();
    EXPECT_EQ(countsOf(list), (RunCounts{}));
}

struct CountCase {
    const char* what;
    std::vector<std::string> pages;
    std::vector<std::size_t> earlier;
    std::size_t reached;
    std::vector<bool> replaced;
    std::vector<std::string> named;
    RunCounts expected;
};

class PageCounts : public testing::TestWithParam<CountCase> {};

TEST_P(PageCounts, addUpToThePagesLookedAt) {
    const CountCase& c = GetParam();
    std::vector<FileProblem> problems;
    for (const std::string& path : c.named)
        problems.emplace_back(FileProblem::Kind::Unterminated, path);
    collect::PathList pages;
    for (const std::string& path : c.pages)
        pages.push_back(path);
    const RunCounts counts = sorvane::countPages(
        pages, c.earlier, c.reached, [&c](std::size_t page) { return bool(c.replaced[page]); }, problems);
    EXPECT_EQ(counts, c.expected);
}

constexpr std::size_t kFirst = sorvane::kFirstVisit;

INSTANTIATE_TEST_SUITE_P(
    Cases, PageCounts,
    testing::Values(
        // A page whose bytes would not change is neither replaced nor named: it counts as up to date.
        CountCase{"upToDate", {"/a", "/b", "/c"}, {kFirst, kFirst, kFirst}, 3, {true, false, false}, {"/c"}, {1, 1, 1}},
        CountCase{"nothingReplaced", {"/a", "/b"}, {kFirst, kFirst}, 2, {false, false}, {}, {0, 2, 0}},
        // Updated at its first visit and named at its second: it was updated.
        CountCase{"laterVisitNamed", {"/a", "/x/../a"}, {kFirst, 0}, 2, {true, false}, {"/x/../a"}, {1, 0, 0}},
        CountCase{"namedTwice", {"/a", "/b"}, {kFirst, kFirst}, 2, {false, false}, {"/a", "/a"}, {0, 1, 1}},
        // Stopped at the second page for want of room: the third was never looked at.
        CountCase{"stopped", {"/a", "/b", "/c"}, {kFirst, kFirst, kFirst}, 2, {true, false, false}, {"/b"}, {1, 0, 1}}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.what); });

} // namespace
