#include "StoredList.h"

#include "support/ProgramProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;

namespace {

constexpr int kPages = 60;
const std::string kOldPage = "<HTML>\r\n<!-- start -->\r\nold\r\n<!-- end -->\r\n</HTML>\r\n";

/// Two lists of one program folder over trees of their own, run by the real program as two
/// users (or two terminals) would start them at once.
class ConcurrentRunsTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(SORVANE_BINARY, program_.at("sorvane"));
        files::ProgramFolder folder(program_.path());
        for (const char* list : {"a", "b"})
            storeList(folder, list, {tree_.folder(list)},
                      program_.write(std::string(list) + ".txt", list + std::string("\r\n")));
    }

    void writeOldTrees() {
        for (const char* list : {"a", "b"})
            for (int n = 0; n < kPages; ++n)
                tree_.write(page(list, n), kOldPage);
    }

    static std::string page(const std::string& list, int n) {
        return list + "/d" + std::to_string(n % 5) + "/p" + std::to_string(n) + ".html";
    }

    pid_t start(const std::vector<std::string>& words) {
        pid_t child = startProgram(program_.at("sorvane"), words);
        EXPECT_GT(child, 0);
        return child;
    }

    static int finish(pid_t child) { return exitStatusOf(child); }

    /// How many pages of `list`'s tree hold `list`'s own content; fails for a page that holds
    /// anything but that or its old content.
    int pagesUpdated(const std::string& list) {
        const std::string updated = "<HTML>\r\n<!-- start -->\r\n" + list + "\r\n\r\n<!-- end -->\r\n</HTML>\r\n";
        int count = 0;
        for (int n = 0; n < kPages; ++n) {
            std::string bytes = readBytes(tree_.at(page(list, n)));
            EXPECT_TRUE(bytes == kOldPage || bytes == updated) << page(list, n) << " holds " << bytes;
            count += bytes == updated ? 1 : 0;
        }
        return count;
    }

    TempFolder program_;
    TempFolder tree_;
};

TEST_F(ConcurrentRunsTest, aSecondRunOfTheSameProgramFolderIsRefusedAndNoTreeGetsTheOtherListsContent) {
    int refused = 0;
    for (int trial = 0; trial < 40; ++trial) {
        writeOldTrees();
        pid_t a = start({"--run-list", "a"});
        pid_t b = start({"--run-list", "b"});
        int statusA = finish(a), statusB = finish(b);
        for (auto [list, status] : {std::pair{"a", statusA}, std::pair{"b", statusB}}) {
            ASSERT_TRUE(status == 0 || status == 2) << "trial " << trial << " list " << list << " exit " << status;
            // A refused run changed nothing; a run that ran updated its whole tree and no other.
            EXPECT_EQ(pagesUpdated(list), status == 0 ? kPages : 0) << "trial " << trial << " list " << list;
            refused += status == 2 ? 1 : 0;
        }
        if (HasFailure())
            FAIL() << "trial " << trial;
    }
    RecordProperty("runsRefused", refused);
}

TEST_F(ConcurrentRunsTest, withWaitTheSecondRunWaitsAndBothTreesGetTheirOwnContent) {
    for (int trial = 0; trial < 5; ++trial) {
        writeOldTrees();
        pid_t a = start({"--run-list", "a", "--wait"});
        pid_t b = start({"--wait", "--run-list", "b"});
        EXPECT_EQ(finish(a), 0);
        EXPECT_EQ(finish(b), 0);
        EXPECT_EQ(pagesUpdated("a"), kPages);
        EXPECT_EQ(pagesUpdated("b"), kPages);
    }
}

} // namespace
