#include "StoredList.h"

#include "support/ProgramProcess.h"
#include "support/TempFolder.h"

#include "history/RunHistory.h"
#include "store/Store.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <tuple>

using namespace testing_support;

namespace {

/// A count from the environment (for a larger run by hand), else `otherwise`.
int countFrom(const char* variable, int otherwise) {
    const char* value = std::getenv(variable);
    int count = value != nullptr ? std::atoi(value) : 0;
    return count > 0 ? count : otherwise;
}

// The suite's run is small; KILL_TEST_FILES=5000 KILL_TEST_KILLS=100 gives a larger figure.
const int kFiles = countFrom("KILL_TEST_FILES", 600);
const int kKills = countFrom("KILL_TEST_KILLS", 50);

std::string page(int n, const std::string& inner) {
    std::string text = "<HTML>\r\n<P>\x83\x79\x81\x5b\x83\x57 " + std::to_string(n) + "</P>\r\n";
    for (int line = 0; line < n % 40; ++line)
        text += "filler line " + std::to_string(line) + "\r\n";
    if (n % 2 == 0)
        text += "<!-- s -->\r\n" + inner + "<!-- e -->\r\n";
    return text + "</HTML>\n";
}

/// Runs the real program, as a user would start it, so that it can be killed at any moment.
class KillTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(SORVANE_BINARY, program_.at("sorvane"));
        storeList(files::ProgramFolder(program_.path()),
                  ListToStore{"list",
                              "<!-- s -->",
                              "<!-- e -->",
                              program_.write("content.txt", "\x90\x56\x82\xb5\x82\xa2\r\nnew\r\n"),
                              {tree_.path() + "/"}});
    }

    void writeOldTree() {
        for (int n = 0; n < kFiles; ++n)
            tree_.write(name(n), page(n, "old\r\n"));
    }

    static std::string name(int n) { return "d" + std::to_string(n % 7) + "/p" + std::to_string(n) + ".html"; }

    pid_t start(const std::vector<std::string>& arguments = {"--run-list", "list"}) {
        pid_t child = startProgram(program_.at("sorvane"), arguments);
        EXPECT_GT(child, 0);
        return child;
    }

    /// Waits until the undo has started to record itself as run `number`; gives the moment.
    std::chrono::steady_clock::time_point undoStarts(pid_t child, int number) {
        const std::string recorded = program_.at("history/" + std::to_string(number));
        while (!exists(recorded)) {
            if (waitpid(child, nullptr, WNOHANG) == child)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return std::chrono::steady_clock::now();
    }

    /// Waits until the run has written its content scratch file, which it does just before it
    /// collects and rewrites the files; gives the moment.
    std::chrono::steady_clock::time_point filesPhaseStarts(pid_t child) {
        while (!exists(program_.at("dam.dat"))) {
            if (waitpid(child, nullptr, WNOHANG) == child)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return std::chrono::steady_clock::now();
    }

    static int finish(pid_t child) { return exitStatusOf(child); }

    /// Runs the program to its end; gives its exit status and all it printed.
    std::pair<int, std::string> runToEnd(const std::vector<std::string>& arguments) {
        const std::string printed = program_.at("printed.txt");
        const int output = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_t child = startProgram(program_.at("sorvane"), arguments, output);
        ::close(output);
        const int status = finish(child);
        return {status, readBytes(printed)};
    }

    /// Waits until run `number` has written the records of its first pages, which it does just
    /// before it replaces them.
    void recordsWritten(pid_t child, std::uint64_t number) {
        const std::string pages = history::RunHistory(files::ProgramFolder(program_.path())).folderOf(number) + "/" +
                                  std::string(history::kRunPagesFile);
        struct stat status {};
        while (stat(pages.c_str(), &status) != 0 || status.st_size == 0) {
            if (waitpid(child, nullptr, WNOHANG) == child)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::uint64_t newestRun() const { return *history::RunHistory(files::ProgramFolder(program_.path())).newest(); }

    /// The line of run `number` in the listing of `--history`, and the pages it gives that run.
    std::pair<std::string, int> listed(std::uint64_t number) {
        auto [status, listing] = runToEnd({"--history"});
        EXPECT_EQ(status, 0) << listing;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            unsigned long long run = 0;
            int pages = -1;
            if (std::sscanf(line.c_str(), "%llu %*s %*s %d", &run, &pages) == 2 && run == number)
                return {line, pages};
        }
        return {"", -1};
    }

    /// How many files are whole new pages; fails for any file that is neither old nor new.
    int countNewPages() {
        int updated = 0;
        for (int n = 0; n < kFiles; ++n) {
            std::string bytes = readBytes(tree_.at(name(n)));
            bool isOld = bytes == page(n, "old\r\n");
            bool isNew = bytes == newPage(n);
            EXPECT_TRUE(isOld || isNew) << name(n) << " is garbled";
            updated += isNew && !isOld ? 1 : 0;
        }
        return updated;
    }

    static std::string newPage(int n) {
        if (n % 2 != 0)
            return page(n, "old\r\n");
        // The lone LF at the end stays in its line, which then ends in CR LF like every other.
        return page(n, "\x90\x56\x82\xb5\x82\xa2\r\nnew\r\n\r\n") + "\r\n";
    }

    TempFolder program_;
    TempFolder tree_;
};

TEST_F(KillTest, aKillAtAnyMomentLeavesEveryFileWholeAndASecondRunFinishes) {
    // The fastest of a few whole runs: the first, which also makes the history, can take twice
    // as long as the rest, and kills spread over it would mostly come after the runs had ended.
    auto filesPhase = std::chrono::steady_clock::duration::max();
    for (int measured = 0; measured < 3; ++measured) {
        writeOldTree();
        std::filesystem::remove(program_.at("dam.dat"));
        pid_t whole = start();
        auto begun = filesPhaseStarts(whole);
        ASSERT_EQ(finish(whole), 0);
        filesPhase = std::min(filesPhase, std::chrono::steady_clock::now() - begun);
        ASSERT_EQ(countNewPages(), kFiles / 2);
    }

    int interrupted = 0;
    std::string updatedWhenKilled;
    for (int kill = 0; kill < kKills; ++kill) {
        writeOldTree();
        std::filesystem::remove(program_.at("dam.dat"));
        pid_t child = start();
        // The runs here may go slower than the one measured, so the moments reach a quarter past
        // its end; a run that has finished by then must have left every page whole too.
        std::this_thread::sleep_until(filesPhaseStarts(child) + filesPhase * 5 * kill / (4 * kKills));
        ::kill(child, SIGKILL);
        interrupted += finish(child) == -1 ? 1 : 0;
        updatedWhenKilled += std::to_string(countNewPages()) + " ";
        if (HasFailure())
            FAIL() << "after kill " << kill;
    }
    EXPECT_GT(interrupted, kKills / 2) << "the kills should land while the program runs";
    RecordProperty("killsMade", kKills);
    RecordProperty("killsThatInterrupted", interrupted);
    RecordProperty("pagesUpdatedWhenKilled", updatedWhenKilled);

    // The second run also takes away any temporary file that a kill left between naming it and
    // putting it in place.
    ASSERT_EQ(finish(start()), 0);
    EXPECT_EQ(countNewPages(), kFiles / 2);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree_.path())) {
        std::string file = entry.path().filename().string();
        EXPECT_TRUE(entry.is_directory() || file.ends_with(".html")) << file;
    }
}

TEST_F(KillTest, aKillDuringAnUndoLeavesEveryFileWholeAndTheUndoCanBeRunAgain) {
    const int kills = kKills / 5;
    writeOldTree();
    ASSERT_EQ(finish(start()), 0);
    pid_t first = start({"--undo", "1"});
    auto begun = undoStarts(first, 2);
    ASSERT_EQ(finish(first), 0);
    auto undoPhase = std::chrono::steady_clock::now() - begun;
    ASSERT_EQ(countNewPages(), 0);

    int interrupted = 0;
    for (int kill = 0; kill < kills; ++kill) {
        writeOldTree();
        ASSERT_EQ(finish(start()), 0);
        const int run = static_cast<int>(*history::RunHistory(files::ProgramFolder(program_.path())).newest());
        pid_t child = start({"--undo", std::to_string(run)});
        // Later undos can go faster than the one measured (its files are warm by then), so the
        // moments stay within the first half of its length.
        std::this_thread::sleep_until(undoStarts(child, run + 1) + undoPhase * kill / (2 * kills));
        ::kill(child, SIGKILL);
        interrupted += finish(child) == -1 ? 1 : 0;
        countNewPages();
        // Run again, the undo puts back the rest; the pages it had put back are as before already.
        ASSERT_EQ(finish(start({"--undo", std::to_string(run)})), 0) << "after kill " << kill;
        EXPECT_EQ(countNewPages(), 0) << "after kill " << kill;
        if (HasFailure())
            FAIL() << "after kill " << kill;
    }
    EXPECT_GT(interrupted, kills / 2) << "the kills should land while the undo runs";
    RecordProperty("undoKillsThatInterrupted", interrupted);
}

TEST_F(KillTest, anUndoKilledMidwayIsListedAsInterruptedWithThePagesItPutBackAndAPlainUndoFinishesIt) {
    int interrupted = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        writeOldTree();
        ASSERT_EQ(finish(start()), 0);
        const std::uint64_t run = newestRun(), undo = run + 1;
        pid_t child = start({"--undo"});
        recordsWritten(child, undo);
        ::kill(child, SIGKILL);
        if (finish(child) != -1)
            continue; // it ended before the kill
        ++interrupted;
        const int restored = kFiles / 2 - countNewPages();
        auto [line, pages] = listed(undo);
        EXPECT_NE(line.find("undo of run " + std::to_string(run) + " (interrupted)"), std::string::npos) << line;
        EXPECT_EQ(pages, restored) << line;

        auto [status, said] = runToEnd({"--undo"});
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said, "finished the interrupted undo run " + std::to_string(undo) + ": restored " +
                            std::to_string(kFiles / 2 - restored) + " more pages of run " + std::to_string(run) + "\n");
        EXPECT_EQ(countNewPages(), 0);
        std::tie(line, pages) = listed(undo);
        EXPECT_EQ(line.find("interrupted"), std::string::npos) << line;
        EXPECT_EQ(pages, kFiles / 2) << line;
        EXPECT_EQ(newestRun(), undo) << "the undo was finished, not undone";
        if (HasFailure())
            FAIL() << "after attempt " << attempt;
    }
    EXPECT_GT(interrupted, 0) << "the kills should land while the undo runs";
    RecordProperty("undosInterrupted", interrupted);
}

TEST_F(KillTest, aRunKilledMidwayIsListedAsInterruptedAndAPlainUndoTakesBackWhatItDid) {
    int interrupted = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        writeOldTree();
        std::filesystem::remove_all(program_.at("history"));
        pid_t child = start();
        recordsWritten(child, 1);
        ::kill(child, SIGKILL);
        if (finish(child) != -1)
            continue;
        ++interrupted;
        const int updated = countNewPages();
        auto [line, pages] = listed(1);
        if (updated == 0) {
            // Killed before it replaced a page: nothing to take back.
            EXPECT_TRUE(line.empty() || pages == 0) << line;
            continue;
        }
        EXPECT_NE(line.find("list list (interrupted)"), std::string::npos) << line;
        EXPECT_EQ(pages, updated) << line;

        auto [status, said] = runToEnd({"--undo"});
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said, "restored " + std::to_string(updated) + " page" + (updated == 1 ? "" : "s") +
                            " of run 1 (this undo is run 2)\n");
        EXPECT_EQ(countNewPages(), 0);
        if (HasFailure())
            FAIL() << "after attempt " << attempt;
    }
    EXPECT_GT(interrupted, 0) << "the kills should land while the run goes on";
    RecordProperty("runsInterrupted", interrupted);
}

} // namespace
