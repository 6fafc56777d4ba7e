/*
 * Compares pages that PageReading opened ahead with pages opened one at a time, and counts
 * descriptors to see that those held ahead stay bounded and are let go. A test hands paths to
 * openAhead and then takes them with open, whose outcome openedAs turns into a string for
 * comparison. The last test goes through RunPreview and a full run instead, over a tree dropped
 * from the page cache first.
 */
#include "ListRunFixture.h"
#include "RecordingRunSink.h"

#include "support/PageCache.h"
#include "support/TempFolder.h"

#include "sorvane/ListBlocks.h"
#include "sorvane/PageReading.h"
#include "sorvane/RunPreview.h"

#include "files/TemporaryNames.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

const std::string kOldBlock = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";
const std::string kNewBlock = "<!-- start -->\r\nnew\r\n<!-- end -->\r\n";

class OpeningAheadTest : public ListRunFixture {
protected:
    OpeningAheadTest() : names_(program_folder_) {}

    // The blocks are built on the first call and kept in the fixture, so two readings made in one
    // test work from the same ones.
    sorvane::PageReading reading() {
        if (!blocks_)
            blocks_ = sorvane::ListBlocks::of(settings(), sink_);
        return sorvane::PageReading(*blocks_, program_folder_, names_, nullptr, {tree_.path() + "/", program_.path()});
    }

    /// What opening `path` comes to: the bytes of the page, or the problem named, or nothing.
    static std::string openedAs(sorvane::PageReading& reading, const std::string& path) {
        std::optional<sorvane::FileProblem> problem;
        auto opened = reading.open(path, problem);
        if (opened) {
            std::string bytes;
            opened->reader.readWhole([&bytes](std::string_view piece) {
                bytes += piece;
                return true;
            });
            return "page " + bytes;
        }
        if (problem)
            return "problem " + std::to_string(static_cast<int>(problem->kind)) + " " + std::to_string(problem->error);
        return "passed over";
    }

    /// Open file descriptors of this process.
    static std::size_t openFiles() {
        std::size_t count = 0;
        // The iterator holds a descriptor on the folder it lists, so the count is one above what
        // was open before the call. Differences between two counts are unaffected.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++count;
        return count;
    }

    RecordingRunSink sink_;
    files::TemporaryNames names_;
    std::optional<sorvane::ListBlocks> blocks_;
};

TEST_F(OpeningAheadTest, aPageOpenedAheadIsOpenedAsItWouldBeWithout) {
    const std::string page = tree_.write("site/page.html", kOldBlock);
    // Nothing writes to this pipe, so a plain blocking open for reading would wait for ever and
    // hang the test.
    const std::string pipe = tree_.at("site/pipe.html");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = tree_.folder("site/folder.html");
    const std::string link = tree_.at("site/link.html");
    ASSERT_EQ(symlink(page.c_str(), link.c_str()), 0);
    const std::string scratch = program_.write("dum.dat", kOldBlock); // the run's own copy scratch file
    const std::vector<std::string> pages = {page, pipe, folder, link, tree_.at("site/missing.html"), scratch};

    auto ahead = reading();
    ahead.openAhead(pages); // a named pipe among them keeps nothing waiting
    auto plain = reading();
    for (const std::string& path : pages)
        EXPECT_EQ(openedAs(ahead, path), openedAs(plain, path)) << path;
    // Equality alone would hold if both readings went wrong alike, so two outcomes are pinned
    // down. The loop has already opened both paths through this reading, so this is their second
    // time.
    EXPECT_EQ(openedAs(ahead, page), "page " + kOldBlock);
    EXPECT_EQ(openedAs(ahead, scratch), "passed over");
}

TEST_F(OpeningAheadTest, pagesOpenedAheadAndNeverTakenAreLetGoOf) {
    std::vector<std::string> first, second;
    for (int n = 0; n < 16; ++n) {
        first.push_back(tree_.write("a/p" + std::to_string(n) + ".html", kOldBlock));
        second.push_back(tree_.write("b/p" + std::to_string(n) + ".html", kOldBlock));
    }
    const std::size_t before = openFiles();
    {
        auto ahead = reading();
        ahead.openAhead(first);
        const std::size_t held = openFiles();
        EXPECT_GE(held, before + first.size());
        // None of the first sixteen pages has been taken yet. Holding both batches would come to
        // about held + 16, so the bound below shows that the first is dropped.
        ahead.openAhead(second);
        EXPECT_LE(openFiles(), held + 1) << "a folder more at most";
        EXPECT_EQ(openedAs(ahead, second[3]), "page " + kOldBlock);
    }
    EXPECT_EQ(openFiles(), before);
}

TEST_F(OpeningAheadTest, withoutDescriptorsToSpareNoPageIsHeldAheadAndEveryPageStillOpens) {
    std::vector<std::string> pages;
    for (int n = 0; n < 16; ++n)
        pages.push_back(tree_.write("a/p" + std::to_string(n) + ".html", kOldBlock));
    auto ahead = reading();
    rlimit allowed{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &allowed), 0);
    rlimit tight = allowed;
    // Descriptor numbers must stay below the limit, and the count includes the iterator's own,
    // closed again by now. With 10 open and numbered without gaps, the count is 11 and the limit
    // 15, which leaves five for 16 pages.
    tight.rlim_cur = openFiles() + 4; // the folder and a few pages
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    ahead.openAhead(pages);
    // The limit holds for the whole process, so results are only gathered here and compared once
    // the old limit is back.
    std::vector<std::string> opened;
    for (auto page = pages.rbegin(); page != pages.rend(); ++page)
        opened.push_back(openedAs(ahead, *page));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &allowed), 0);
    EXPECT_EQ(opened, std::vector<std::string>(pages.size(), "page " + kOldBlock));
}

// Pages that come from the disk make every reading thread open its turns ahead; what the look
// shows and what the run leaves are as for pages in the cache.
TEST_F(OpeningAheadTest, aTreeReadFromTheDiskIsLookedAtAndUpdatedAsOneInTheCache) {
    std::map<std::string, std::string> expected;
    std::set<std::string> changing;
    for (int n = 0; n < 480; ++n) {
        const std::string name = "f" + std::to_string(n % 6) + "/p" + std::to_string(n) + ".html";
        const std::string head = "<P>" + std::to_string(n) + "</P>\r\n";
        std::string bytes;
        // Each kind gets 120 of the 480 pages: to be changed, without a block, with a block that
        // has no end, and already up to date. Page 8 is f2/p8.html and changes. As 4 and 6 are
        // both even, the odd-numbered folders hold no page that changes.
        switch (n % 4) {
        case 0:
            bytes = head + kOldBlock;
            changing.insert(tree_.at(name));
            expected[tree_.at(name)] = head + kNewBlock;
            break;
        case 1:
            bytes = head + "no block\r\n";
            break;
        case 2:
            bytes = head + "<!-- start -->\r\nold\r\n";
            break;
        default:
            bytes = head + kNewBlock;
        }
        tree_.write(name, bytes);
        // try_emplace leaves the entry made for a changing page alone and records the other pages
        // as they were written.
        expected.try_emplace(tree_.at(name), bytes);
    }
    auto dropTree = [&] {
        for (const auto& [path, bytes] : expected) {
            if (!dropFromPageCache(path))
                return false;
        }
        return true;
    };
    if (!dropTree())
        GTEST_SKIP() << "the file system under " << tree_.path() << " keeps its files in memory";

    std::set<std::string> shown;
    sorvane::RunPreview preview(store_, program_folder_, sink_);
    ASSERT_TRUE(preview.look(settings(), [&](const sorvane::RewrittenPage& page) {
        EXPECT_EQ(std::string(page.after()), expected.at(page.path())) << page.path();
        shown.insert(page.path());
    }));
    EXPECT_EQ(shown, changing);
    EXPECT_EQ(preview.summary().changedPages, 120U);
    EXPECT_EQ(preview.summary().upToDatePages, 120U);
    EXPECT_EQ(preview.summary().unterminatedPages, 120U);

    // The look has read the pages back into the cache, so they are dropped again before the run.
    ASSERT_TRUE(dropTree());
    RecordingRunSink ran;
    ASSERT_TRUE(runList(settings(), ran));
    // The tree is compared as a whole, so a leftover file would fail as well as a wrong page. The
    // 120 problems match the pages whose block has no end.
    EXPECT_EQ(contentsBelow(tree_.path()), expected);
    EXPECT_EQ(ran.reportedProblems.size(), 120U);
}

} // namespace
