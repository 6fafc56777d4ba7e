/*
 * Checks how much disk room kept runs take, how old runs are removed to fit a limit, and how sizes
 * are read and shown as text. The tests write files straight into numbered run folders and ask a
 * RunHistory over the same program folder. PruningToSize starts with five equal runs and tells a
 * removed run by its size of 0. Its later tests prune twice: the first prune leaves remembered
 * sizes behind, and what changes before the second decides whether they may still be used.
 */
#include "support/SmallFileSystem.h"
#include "support/TempFolder.h"

#include "files/ProgramFolder.h"
#include "history/HistorySetting.h"
#include "history/RunHistory.h"
#include "history/RunSizes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr std::uint64_t kPageBytes = 256 * 1024;
constexpr std::uint64_t kRecordBytes = 100;

class RunHistorySizeTest : public testing::Test {
protected:
    RunHistorySizeTest() : program_folder_(program_.path()), history_(program_folder_) {}

    /// Writes `name` into the folder of run `number`, `bytes` long.
    std::string keep(std::uint64_t number, const std::string& name, std::uint64_t bytes) {
        return program_.write("history/" + std::to_string(number) + "/" + name, std::string(bytes, 'x'));
    }

    // Declaration order matters: program_folder_ is built from the path of program_, and history_
    // from program_folder_, and members are initialised in this order whatever the constructor's
    // list says.
    TempFolder program_;
    TempFolder elsewhere_;
    files::ProgramFolder program_folder_;
    history::RunHistory history_;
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
    // A hard link gives the same file a second name. Adding up sizes name by name would count its
    // 256 KiB twice, so the total must stay exactly as before.
    ASSERT_EQ(link(kept.c_str(), history_.folderOf(1).append("/2").c_str()), 0);
    EXPECT_EQ(history_.sizeOnDisk(1), before);
}

TEST_F(RunHistorySizeTest, aLinkInTheRunIsNotFollowed) {
    keep(1, "run", 10);
    const std::uint64_t before = history_.sizeOnDisk(1);
    const std::string big = elsewhere_.write("big", std::string(4 * kPageBytes, 'x'));
    ASSERT_EQ(symlink(big.c_str(), history_.folderOf(1).append("/1").c_str()), 0);
    // The target holds four pages, so following the link would add 1 MiB. The bound still allows
    // less than one page for the link itself, which may take some room.
    EXPECT_LT(history_.sizeOnDisk(1), before + kPageBytes);
}

// An absent run gives 0 rather than an error, both in an empty history and beside another run.
// PruningToSize::numbers() depends on this.
TEST_F(RunHistorySizeTest, aRunTheHistoryLacksTakesNoRoom) {
    EXPECT_EQ(history_.sizeOnDisk(7), 0u);
    keep(1, "1", kPageBytes);
    EXPECT_EQ(history_.sizeOnDisk(2), 0u);
}

TEST_F(RunHistorySizeTest, theWholeHistoryCountsAFileThatTwoRunsNameOnce) {
    const std::string kept = keep(1, "1", kPageBytes);
    keep(2, "1", kPageBytes);
    const std::uint64_t both = history_.sizeOnDisk();
    EXPECT_GE(both, 2 * kPageBytes);
    ASSERT_EQ(link(kept.c_str(), history_.folderOf(2).append("/2").c_str()), 0);
    EXPECT_EQ(history_.sizeOnDisk(), both);
    // Run 2 now names its own page and the one of run 1, so alone it counts two pages. The sizes
    // of single runs therefore add up to three pages, while the whole history holds two.
    EXPECT_GT(history_.sizeOnDisk(2), history_.sizeOnDisk(1)) << "each run alone counts all it names";
}

/// Runs 1 to 5, each keeping one page of kPageBytes.
class PruningToSize : public RunHistorySizeTest {
protected:
    void SetUp() override {
        for (std::uint64_t run = 1; run <= 5; ++run) {
            keep(run, "pages", kRecordBytes);
            keep(run, "1", kPageBytes);
        }
    }

    std::vector<std::uint64_t> numbers() const {
        std::vector<std::uint64_t> found;
        for (std::uint64_t run = 1; run <= 5; ++run) {
            if (history_.sizeOnDisk(run) > 0)
                found.push_back(run);
        }
        return found;
    }
};

TEST_F(PruningToSize, removesTheOldestRunsUntilTheRestFit) {
    // The runs are written alike, so the size of run 5 stands for each of them.
    const std::uint64_t one = history_.sizeOnDisk(5);
    // The limit is three and a half runs. Without run 1 the other four are still too large;
    // without run 2 as well, three remain and fit. The half keeps the test away from an exact fit.
    history_.pruneToSize(3 * one + one / 2);
    EXPECT_EQ(numbers(), (std::vector<std::uint64_t>{3, 4, 5}));
    EXPECT_LE(history_.sizeOnDisk(), 3 * one + one / 2);
    EXPECT_EQ(history_.nextNumber(), 6u) << "a pruned number is never given again";
    history_.pruneToSize(UINT64_MAX);
    EXPECT_EQ(numbers(), (std::vector<std::uint64_t>{3, 4, 5}));
}

TEST_F(PruningToSize, neverRemovesTheRunSpared) {
    // No run fits into one byte, so all but the spared one go. Sparing run 1 is the hard case,
    // because as the oldest it would be the first to be removed.
    history_.pruneToSize(1, 1);
    EXPECT_EQ(numbers(), (std::vector<std::uint64_t>{1})) << "the run being made stays, however large";
}

TEST(DefaultSizeKept, isATenthOfASmallFileSystemAndAtMostTwoGibibytes) {
    TempFolder large;
    const history::RunHistory onLarge{files::ProgramFolder(large.path())};
    EXPECT_LE(onLarge.defaultSizeKept(), history::kDefaultSizeKept);
    EXPECT_GT(onLarge.defaultSizeKept(), 0u);
    auto small = SmallFileSystem::mount(1 << 20);
    if (!small)
        GTEST_SKIP() << "no small file system can be mounted here";
    const history::RunHistory onSmall{files::ProgramFolder(small->folder().path())};
    // A tenth of 1 MiB is 104857 bytes, the upper bound below. The lower bound of 81920 leaves
    // room for what the file system takes for itself.
    EXPECT_GT(onSmall.defaultSizeKept(), 80u * 1024);
    EXPECT_LE(onSmall.defaultSizeKept(), (1u << 20) / 10);
}

struct SizeCase {
    const char* text;
    std::optional<std::uint64_t> bytes;
};

class Sizes : public testing::TestWithParam<SizeCase> {};

// A fraction needs a unit: "1.5G" is 3 * 2^29 bytes, while "1.5" is refused. So are zero, signs,
// spaces, unknown units and values beyond 64 bits, such as 99999999999T; a refusal is nullopt.
TEST_P(Sizes, areReadInBytesOrPowersOf1024) {
    EXPECT_EQ(history::parseSize(GetParam().text), GetParam().bytes) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sizes,
    testing::Values(SizeCase{"1", 1}, SizeCase{"512", 512}, SizeCase{"512B", 512}, SizeCase{"1k", 1024},
                    SizeCase{"500M", 500ull << 20}, SizeCase{"2G", 2ull << 30}, SizeCase{"2GiB", 2ull << 30},
                    SizeCase{"1.5G", 3ull << 29}, SizeCase{"1T", 1ull << 40}, SizeCase{"0", std::nullopt},
                    SizeCase{"", std::nullopt}, SizeCase{"M", std::nullopt}, SizeCase{"1.5", std::nullopt},
                    SizeCase{"1.2.3G", std::nullopt}, SizeCase{"-1", std::nullopt}, SizeCase{"2 G", std::nullopt},
                    SizeCase{"2X", std::nullopt}, SizeCase{"99999999999T", std::nullopt}));

struct SizeTextCase {
    std::uint64_t bytes;
    const char* shown;
};

class SizeText : public testing::TestWithParam<SizeTextCase> {};

// 1023 stays in bytes and 1536 becomes 1.5 KiB. TiB is the last unit, so 3 * 2^50 bytes show as
// 3072.0 TiB.
TEST_P(SizeText, tellsBytesInTheLargestUnitThatKeepsOneOrMore) {
    EXPECT_EQ(history::sizeText(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, SizeText,
                         testing::Values(SizeTextCase{0, "0 B"}, SizeTextCase{1023, "1023 B"},
                                         SizeTextCase{1024, "1.0 KiB"}, SizeTextCase{1536, "1.5 KiB"},
                                         SizeTextCase{5 * 1024 * 1024, "5.0 MiB"}, SizeTextCase{2ull << 30, "2.0 GiB"},
                                         SizeTextCase{3ull << 40, "3.0 TiB"}, SizeTextCase{3ull << 50, "3072.0 TiB"}));

} // namespace

TEST_F(PruningToSize, measuresARunGoingOnAgainEachTime) {
    const std::uint64_t one = history_.sizeOnDisk(5);
    keep(5, "unfinished", 0);
    history_.pruneToSize(10 * one);
    ASSERT_EQ(numbers(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    for (int page = 2; page <= 9; ++page)
        keep(5, std::to_string(page), kPageBytes);
    // Run 5 now holds nine pages, so the history takes about 13 times `one`. Runs 1 to 3 must go
    // before it fits into 10. With the size first measured for run 5 the total would be 5, and
    // nothing would be removed.
    history_.pruneToSize(10 * one);
    EXPECT_EQ(numbers(), (std::vector<std::uint64_t>{4, 5})) << "run 5 grew since it was first measured";
}

TEST_F(PruningToSize, takesTheRememberedSizesOnlyFromAWholeFile) {
    const std::uint64_t one = history_.sizeOnDisk(5);
    history_.pruneToSize(10 * one);
    history::RunSizes remembered = history::rememberedRunSizes(history_.path());
    ASSERT_EQ(remembered.size(), 5u);
    // False sizes show where the next prune takes its numbers from: with zeros remembered the
    // history seems to fit, though five runs exceed the limit of three and a half.
    for (auto& [number, size] : remembered)
        size.bytes = 0;
    history::rememberRunSizes(history_.path(), remembered);
    history_.pruneToSize(3 * one + one / 2);
    ASSERT_EQ(numbers(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5})) << "finished runs are not measured again";
    const std::string sizes = history_.path() + "/sizes";
    // Two bytes off the end make the file incomplete. Its zeros must then be dropped and the runs
    // measured anew, which removes runs 1 and 2.
    ASSERT_EQ(truncate(sizes.c_str(), static_cast<off_t>(readBytes(sizes).size() - 2)), 0);
    history_.pruneToSize(3 * one + one / 2);
    EXPECT_EQ(numbers(), (std::vector<std::uint64_t>{3, 4, 5}));
}

TEST_F(PruningToSize, measuresARunAgainOnceItWentOn) {
    const std::uint64_t one = history_.sizeOnDisk(5);
    // Nothing is removed here, as five runs fit into ten; the call is made so that the size of run
    // 5 is remembered before the run grows.
    history_.pruneToSize(10 * one);
    // Resumed: more records and more contents kept.
    keep(5, "pages", 2 * kRecordBytes);
    for (int page = 2; page <= 9; ++page)
        keep(5, std::to_string(page), kPageBytes);
    history_.pruneToSize(10 * one);
    EXPECT_EQ(numbers(), (std::vector<std::uint64_t>{4, 5}));
}
