#include "StoredList.h"

#include "support/TempFolder.h"

#include "sorvane/CommandLine.h"

#include "history/RunHistory.h"
#include "store/Store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

using namespace testing_support;

namespace {

/// A page of more than one read (the reader takes 64 KiB at a time) with its block at the end, so
/// that a rewrite matches many bytes before it meets the block.
std::string longPage() {
    std::string page;
    while (page.size() < 300 * 1024)
        page += "<p>\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x96\x7b\x95\xb6\x82\xc5\x82\xb7\x81\x42</p>\r\n";
    return page + "<!-- start -->\r\nold\r\n<!-- end -->\r\n";
}

/// Pages of every kind a run handles, each with a block, and one without.
const std::map<std::string, std::string> kPages = {
    {"crlf.html", "<P>\x93\xfa\x96\x7b</P>\r\n<!-- start -->\r\nold\r\n<!-- end -->\r\n"},
    {"cr-only.html", "top\r<!-- start -->\rold\r<!-- end -->\rbottom"},
    {"lf-only.html", "top\n<!-- start -->\nold\n<!-- end -->\n"},
    {"two-blocks.html", "<!-- start -->\r\n1\r\n<!-- end -->\r\nx\r\n<!-- start -->\r\n2\r\n<!-- end -->\r\n"},
    {"utf8-mark.html", "\xef\xbb\xbf<!-- start -->\r\nold\r\n<!-- end -->\r\n"},
    {"long.html", longPage()},
    {"sub/z-last.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\nthe last page, through the copy scratch file\r\n"},
    {"plain.html", "no block\r\n"},
};

/// What tells a file that was written, renamed or given new attributes from one left alone.
struct Touch {
    ino_t inode;
    std::int64_t modified, changed;
    bool operator==(const Touch&) const = default;
};

class UpToDateTest : public testing::Test {
protected:
    UpToDateTest() : program_folder_(program_.path()) {}

    void SetUp() override {
        for (const auto& [name, bytes] : kPages)
            tree_.write("site/" + name, bytes);
        storeList(program_folder_, "list", {tree_.folder("site")}, program_.write("content.txt", "new\r\n"));
    }

    int command(const std::vector<std::string>& arguments) {
        out_.str("");
        err_.str("");
        return sorvane::runCommandLine(arguments, program_folder_, out_, err_);
    }

    /// Every file below the tree, by path.
    std::map<std::string, Touch> touches() const {
        std::map<std::string, Touch> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree_.path())) {
            struct stat status {};
            if (entry.is_regular_file() && stat(entry.path().c_str(), &status) == 0)
                found.emplace(entry.path().string(),
                              Touch{status.st_ino, status.st_mtim.tv_sec * 1000000000 + status.st_mtim.tv_nsec,
                                    status.st_ctim.tv_sec * 1000000000 + status.st_ctim.tv_nsec});
        }
        return found;
    }

    /// The pages whose file was touched between `before` and `after`.
    static std::set<std::string> touched(const std::map<std::string, Touch>& before,
                                         const std::map<std::string, Touch>& after) {
        std::set<std::string> paths;
        for (const auto& [path, touch] : after) {
            auto found = before.find(path);
            if (found == before.end() || !(found->second == touch))
                paths.insert(path);
        }
        return paths;
    }

    std::vector<std::uint64_t> runNumbers() const {
        std::vector<std::uint64_t> numbers;
        for (const auto& run : history::RunHistory(program_folder_).runs())
            numbers.push_back(run.number);
        return numbers;
    }

    /// The value of `label` in the summary of a dry run.
    std::string summaryLine(const std::string& label) const {
        const std::string text = out_.str();
        auto at = text.find(label + ": ");
        if (at == std::string::npos)
            return "missing";
        at += label.size() + 2;
        return text.substr(at, text.find('\n', at) - at);
    }

    TempFolder program_;
    TempFolder tree_;
    files::ProgramFolder program_folder_;
    std::ostringstream out_, err_;
};

TEST_F(UpToDateTest, aListRunTwiceWritesNothingTheSecondTime) {
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    const auto first = contentsBelow(tree_.path());
    std::string longAfter = longPage();
    longAfter.replace(longAfter.rfind("old\r\n"), 5, "new\r\n\r\n");
    ASSERT_EQ(first.at(tree_.at("site/long.html")), longAfter);
    const auto before = touches();
    const auto runs = runNumbers();
    ASSERT_EQ(runs.size(), 1u);
    const std::string copy = readBytes(program_.at("dum.dat"));

    ASSERT_EQ(command({"--run-list", "list", "--dry-run", "--summary"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(summaryLine("pages that would change"), "0");
    EXPECT_EQ(summaryLine("pages already up to date"), "7");

    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(touches(), before) << "no page written, renamed or given attributes";
    EXPECT_EQ(contentsBelow(tree_.path()), first);
    EXPECT_EQ(runNumbers(), runs) << "a run that changed nothing leaves no record";
    EXPECT_EQ(readBytes(program_.at("dum.dat")), copy) << "the copy scratch file still holds the last page";
}

TEST_F(UpToDateTest, aSecondRunRewritesExactlyThePagesWhoseBytesWouldChange) {
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    // Put back by hand: one block as it was, one page's text outside its block (kept by a run),
    // and the last page whole.
    tree_.write("site/crlf.html", kPages.at("crlf.html"));
    std::string edited = readBytes(tree_.at("site/lf-only.html"));
    edited.replace(0, 3, "TOP");
    tree_.write("site/lf-only.html", edited);
    tree_.write("site/sub/z-last.html", kPages.at("sub/z-last.html"));
    const auto before = touches();

    ASSERT_EQ(command({"--run-list", "list", "--dry-run"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(summaryLine("pages that would change"), "2");
    EXPECT_EQ(summaryLine("pages already up to date"), "5");
    const std::string diffs = out_.str();

    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    const std::set<std::string> expected = {tree_.at("site/crlf.html"), tree_.at("site/sub/z-last.html")};
    EXPECT_EQ(touched(before, touches()), expected);
    for (const std::string& page : expected)
        EXPECT_NE(diffs.find("--- " + page + "\n"), std::string::npos) << "the dry run names " << page;
    EXPECT_EQ(diffs.find("lf-only.html"), std::string::npos) << diffs;
    EXPECT_EQ(readBytes(tree_.at("site/lf-only.html")), edited);

    const auto runs = history::RunHistory(program_folder_).runs();
    ASSERT_EQ(runs.size(), 2u);
    std::set<std::string> recorded;
    for (const auto& page : runs.front().pages)
        recorded.insert(page.path);
    EXPECT_EQ(recorded, expected) << "the history keeps only the pages the run changed";
}

TEST_F(UpToDateTest, aNewContentRewritesEveryPageWithABlockAndLeavesThoseThatHoldItAlready) {
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    program_.write("content.txt", "newer\r\n");
    // This one holds the newer content already.
    tree_.write("site/crlf.html", "<P>\x93\xfa\x96\x7b</P>\r\n<!-- start -->\r\nnewer\r\n\r\n<!-- end -->\r\n");
    const auto before = touches();
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    std::set<std::string> expected;
    for (const auto& [name, bytes] : kPages) {
        if (name != "plain.html" && name != "crlf.html")
            expected.insert(tree_.at("site/" + name));
    }
    EXPECT_EQ(touched(before, touches()), expected);
    EXPECT_NE(readBytes(tree_.at("site/long.html")).find("<!-- start -->\r\nnewer\r\n\r\n<!-- end -->\r\n"),
              std::string::npos);
    EXPECT_EQ(readBytes(tree_.at("site/long.html")).size(), longPage().size() + 4);
}

TEST_F(UpToDateTest, aBatchWhoseSecondListPutsBackWhatTheFirstChangedRewritesThePageTwice) {
    const std::string original = "<!-- start -->\r\nold\r\n\r\n<!-- end -->\r\n";
    const std::string page = tree_.write("other/page.html", original);
    storeList(program_folder_, "first", {tree_.folder("other")}, program_.write("first.txt", "first\r\n"));
    storeList(program_folder_, "back", {tree_.folder("other")}, program_.write("back.txt", "old\r\n"));
    auto opened = store::Store::open(program_folder_);
    auto& store = std::get<store::Store>(opened);
    store.Execute("INSERT INTO 一括 (名称,フラグ) VALUES('both','html') ;");
    store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES('both','first') ;");
    store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES('both','back') ;");

    ASSERT_EQ(command({"--run-batch", "both"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(readBytes(page), original);
    auto runs = history::RunHistory(program_folder_).runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].pages.size(), 2u) << "each list compares with the page as the one before left it";
    ASSERT_EQ(command({"--undo"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(readBytes(page), original);
}

} // namespace
