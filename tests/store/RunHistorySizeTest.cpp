/*
 * Measures the disk space that one run's folder in the history takes. Files are planted straight
 * into history/<number>/ and sizeOnDisk() is compared before and after. The checks use bounds
 * where file system overhead may add to the content, and equality where nothing may change.
 */
#include "support/TempFolder.h"

#include "store/ProgramFolder.h"
#include "store/RunHistory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using namespace testing_support;

namespace {

// Large enough to stand out against the space taken by the folder or a link.
constexpr std::uint64_t kPageBytes = 256 * 1024;

class RunHistorySizeTest : public testing::Test {
protected:
    RunHistorySizeTest() : program_folder_(program_.path()), history_(program_folder_) {}

    /// Writes `name` into the folder of run `number`, `bytes` long.
    std::string keep(std::uint64_t number, const std::string& name, std::uint64_t bytes) {
        return program_.write("history/" + std::to_string(number) + "/" + name, std::string(bytes, 'x'));
    }

    // Declared ahead of program_folder_ and history_, which are built from it: members are
    // initialised in order of declaration.
    TempFolder program_;
    TempFolder elsewhere_;
    store::ProgramFolder program_folder_;
    store::RunHistory history_;
};

TEST_F(RunHistorySizeTest, aRunTakesTheRoomOfWhatItKeeps) {
    keep(3, "run", 10);
    keep(3, "1", kPageBytes);
    const std::uint64_t one = history_.sizeOnDisk(3);
    EXPECT_GE(one, kPageBytes);
    keep(3, "2", kPageBytes);
    EXPECT_GE(history_.sizeOnDisk(3), one + kPageBytes);
}

TEST_F(RunHistorySizeTest, aFileWithTwoNamesInTheRunCountsOnce) {
    keep(1, "run", 10);
    const std::string kept = keep(1, "1", kPageBytes);
    const std::uint64_t before = history_.sizeOnDisk(1);
    // A hard link adds a second name for the same data, so the total must not grow.
    ASSERT_EQ(link(kept.c_str(), history_.folderOf(1).append("/2").c_str()), 0);
    EXPECT_EQ(history_.sizeOnDisk(1), before);
}

TEST_F(RunHistorySizeTest, aLinkInTheRunIsNotFollowed) {
    keep(1, "run", 10);
    const std::uint64_t before = history_.sizeOnDisk(1);
    const std::string big = elsewhere_.write("big", std::string(4 * kPageBytes, 'x'));
    ASSERT_EQ(symlink(big.c_str(), history_.folderOf(1).append("/1").c_str()), 0);
    // Following the link would add four times kPageBytes; the slack of one covers what the link
    // itself may take.
    EXPECT_LT(history_.sizeOnDisk(1), before + kPageBytes);
}

TEST_F(RunHistorySizeTest, aRunTheHistoryLacksTakesNoRoom) {
    // Asked first before any run has been written, then below with another run present.
    EXPECT_EQ(history_.sizeOnDisk(7), 0u);
    keep(1, "1", kPageBytes);
    EXPECT_EQ(history_.sizeOnDisk(2), 0u);
}

} // namespace
