#include "RecordingRunSink.h"
#include "StoredList.h"

#include "support/AsUser.h"
#include "support/HeldFolder.h"
#include "support/SmallFileSystem.h"
#include "support/TempFolder.h"

#include "sorvane/CommandLine.h"
#include "sorvane/ConsoleRunSink.h"
#include "sorvane/ReplacementRun.h"

#include "history/HistoryRecorder.h"
#include "history/RunHistory.h"
#include "history/RunUndo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// The bytes above 0x7F stand outside the block, so comparing whole pages also shows that the text
// around a block comes through unchanged.
const std::string kOldPage = "<P>\x93\xfa\x96\x7b</P>\r\n<!-- start -->\r\nold\r\n<!-- end -->\r\n";
const std::string kNewPage = "<P>\x93\xfa\x96\x7b</P>\r\n<!-- start -->\r\nnew\r\n\r\n<!-- end -->\r\n";

struct Outcome {
    // Stays -1 when the child did not exit by itself, for example after a signal, so that a crash
    // is not taken for an exit status.
    int status = -1;
    std::string out, err;
};

/// Runs the command line in a child process that first gives something up (its user, the size
/// its files may grow to), so that the test itself keeps it.
Outcome runInChild(const std::function<bool()>& giveUp, const std::vector<std::string>& arguments,
                   const files::ProgramFolder& programFolder) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe");
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // The exit status 125 marks a child that could not give up what it should, before the
        // command line ran at all.
        if (!giveUp())
            _exit(125);
        std::ostringstream out, err;
        int status = sorvane::runCommandLine(arguments, programFolder, out, err);
        // One pipe carries both texts, with a zero byte between them where the parent cuts.
        std::string both = out.str() + '\0' + err.str();
        (void)!write(pipeEnds[1], both.data(), both.size());
        // The child is a copy of the test process. _exit ends it without running that process's
        // exit handlers or flushing its buffers a second time, and keeps it from going on with the
        // tests.
        _exit(status);
    }
    // As long as the parent held this end open itself, the reading below would never come to an
    // end.
    close(pipeEnds[1]);
    std::string both;
    char chunk[4096];
    // The pipe is read to its end before the wait. A child with more output than the pipe holds
    // blocks in its write, and a parent already waiting for it would wait for good.
    for (long got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        both.append(chunk, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    Outcome outcome;
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    std::size_t split = both.find('\0');
    outcome.out = both.substr(0, split);
    // Without a zero byte the child ended before it wrote anything, and err stays empty.
    outcome.err = split == std::string::npos ? "" : both.substr(split + 1);
    return outcome;
}

/// The store opens (nothing lost or locked) and still holds the list as it was kept.
void expectStoreIntact(const files::ProgramFolder& programFolder, const std::string& list) {
    // An ASSERT in this helper leaves only the helper; the calling test goes on with its next
    // line.
    auto opened = store::Store::open(programFolder);
    // The error is taken from the variant only when the check has failed, which is when the
    // variant holds it.
    ASSERT_TRUE(std::holds_alternative<store::Store>(opened)) << std::get<store::StoreOpenError>(opened).describe();
    auto& cursor =
        std::get<store::Store>(opened).OpenRecordset("SELECT 開始,終了 FROM リスト WHERE 名称 = ? ;", {list});
    ASSERT_FALSE(cursor.Eof());
    EXPECT_EQ(cursor.text(0), "<!-- start -->");
    EXPECT_EQ(cursor.text(1), "<!-- end -->");
}

class FaultInjectionTest : public testing::Test {
protected:
    FaultInjectionTest() : program_folder_(program_.path()) {}

    void SetUp() override {
        if (!runningAsRoot())
            GTEST_SKIP() << "needs root to drop to an ordinary user, for whom permissions count";
        program_.write("content.txt", "new\r\n");
        ::storeList(program_folder_, "list", {tree_.path() + "/"}, program_.at("content.txt"));
        for (const char* folder : {"a", "b", "c"})
            tree_.write(std::string(folder) + "/page.html", kOldPage);
    }

    Outcome runAsNobody() {
        // The test made the files as root. They change hands before the fork, because the child is
        // an ordinary user by the time the run starts.
        giveToNobody(program_.path());
        giveToNobody(tree_.path());
        return runInChild(becomeNobody, {"--run-list", "list"}, program_folder_);
    }

    // program_folder_ is built from this folder's path, and members are built in the order of
    // their declaration, so this one has to stay above it.
    TempFolder program_;
    TempFolder tree_;
    files::ProgramFolder program_folder_;
};

struct PermissionFault {
    const char* name;
    const char* faulty; ///< the file or folder of the tree that loses a permission
    // Set on the faulty file or folder for the length of the run.
    mode_t mode;
    const char* named; ///< what the message names, inside the tree
    // The words that stand directly before the path in the message.
    const char* says;
};

void PrintTo(const PermissionFault& fault, std::ostream* os) {
    *os << fault.name;
}

class PermissionFaults : public FaultInjectionTest, public testing::WithParamInterface<PermissionFault> {};

TEST_P(PermissionFaults, areNamedWithTheirCauseAndTheOtherFilesUpdated) {
    const PermissionFault& fault = GetParam();
    auto before = contentsBelow(tree_.path());
    giveToNobody(tree_.path());
    chmod(tree_.at(fault.faulty).c_str(), fault.mode);
    Outcome outcome = runAsNobody();
    chmod(tree_.at(fault.faulty).c_str(), 0755);

    EXPECT_EQ(outcome.status, sorvane::kExitIncomplete) << outcome.err;
    // The fault's words and the path have to stand together, so that a message about another page,
    // or about this page for another reason, does not pass.
    EXPECT_NE(outcome.err.find(std::string(fault.says) + " " + tree_.at(fault.named)), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("Permission denied"), std::string::npos) << outcome.err;
    EXPECT_EQ(readBytes(tree_.at("a/page.html")), kNewPage);
    EXPECT_EQ(readBytes(tree_.at("b/page.html")), kOldPage);
    EXPECT_EQ(readBytes(tree_.at("c/page.html")), kNewPage);
    EXPECT_EQ(contentsBelow(tree_.path()).size(), before.size()) << "no file left behind";
    expectStoreIntact(program_folder_, "list");
}

// With mode 0444 the owner may not write the page, though its folder would allow a rename over it;
// the run still has to refuse. With 0311 the folder can be entered and written but not listed, so
// the folder is named and not its page. With 0200 the page can be written but not read.
INSTANTIATE_TEST_SUITE_P(
    Cases, PermissionFaults,
    testing::Values(PermissionFault{"readOnlyPage", "b/page.html", 0444, "b/page.html", "cannot replace"},
                    PermissionFault{"folderNotListable", "b", 0311, "b", "cannot list the folder"},
                    PermissionFault{"pageNotReadable", "b/page.html", 0200, "b/page.html", "cannot read"}),
    [](const auto& info) { return std::string(info.param.name); });

/// A page that may be written in a folder that may not: it cannot be replaced as a whole, so it
/// is written over where it is, its new content kept whole in the copy scratch file first. Each
/// folder in turn, so that the last page (which goes through that scratch file anyway) is one.
class InPlaceUpdates : public FaultInjectionTest, public testing::WithParamInterface<const char*> {};

TEST_P(InPlaceUpdates, aWritablePageInAFolderThatCannotBeWrittenIsUpdatedInPlaceAndNamed) {
    const std::string folder = tree_.at(GetParam());
    const std::string page = folder + "/page.html";
    giveToNobody(tree_.path());
    struct stat before {};
    ASSERT_EQ(stat(page.c_str(), &before), 0);
    // The folder may be listed and entered but takes no new file, which rules out both a temporary
    // file and a rename. The page inside stays writable.
    chmod(folder.c_str(), 0555);
    Outcome outcome = runAsNobody();
    chmod(folder.c_str(), 0755);

    EXPECT_EQ(outcome.status, sorvane::kExitDone) << outcome.err;
    // An update in place counts as a full update, so the summary names none and the status is that
    // of a finished run.
    EXPECT_EQ(outcome.err, "3 pages updated, 0 already up to date or without a block, 0 named (not updated)\n");
    EXPECT_NE(
        outcome.out.find("updated in place (its folder cannot be written; the new content was first kept whole in " +
                         program_.at("dum.dat") + "): " + page),
        std::string::npos)
        << outcome.out;
    for (const char* each : {"a", "b", "c"})
        EXPECT_EQ(readBytes(tree_.at(std::string(each) + "/page.html")), kNewPage) << each;
    struct stat after {};
    ASSERT_EQ(stat(page.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written where it is";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(readBytes(program_.at("dum.dat")), kNewPage);

    // Its history keeps a copy (the old file itself was written over), and an undo puts it back
    // in place too.
    chmod(folder.c_str(), 0555);
    // The folder was closed to writing again just before, so the undo meets the same obstacle as
    // the run did.
    Outcome undone = runInChild(becomeNobody, {"--undo"}, program_folder_);
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(undone.status, sorvane::kExitDone) << undone.err;
    for (const char* each : {"a", "b", "c"})
        EXPECT_EQ(readBytes(tree_.at(std::string(each) + "/page.html")), kOldPage) << each;
    ASSERT_EQ(stat(page.c_str(), &after), 0);
    // The same inode shows that the undo, too, wrote over the file and did not put another in its
    // place.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

INSTANTIATE_TEST_SUITE_P(EachFolder, InPlaceUpdates, testing::Values("a", "b", "c"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(FaultInjectionTest, aPageThatCannotBeWrittenInAFolderThatCannotBeWrittenIsNamedAndLeft) {
    giveToNobody(tree_.path());
    // This closes the second way: the folder takes no new file, and the page cannot be written
    // over either.
    chmod(tree_.at("b/page.html").c_str(), 0444);
    chmod(tree_.at("b").c_str(), 0555);
    Outcome outcome = runAsNobody();
    chmod(tree_.at("b").c_str(), 0755);

    EXPECT_EQ(outcome.status, sorvane::kExitIncomplete) << outcome.err;
    EXPECT_NE(outcome.err.find("cannot replace " + tree_.at("b/page.html") + ": Permission denied"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.out.find("in place"), std::string::npos) << outcome.out;
    EXPECT_EQ(readBytes(tree_.at("a/page.html")), kNewPage);
    EXPECT_EQ(readBytes(tree_.at("b/page.html")), kOldPage);
    EXPECT_EQ(readBytes(tree_.at("c/page.html")), kNewPage);
}

TEST_F(FaultInjectionTest, aPageAlreadyUpToDateIsLeftAloneThoughItOrItsFolderCannotBeWritten) {
    // a: to be changed; b: up to date and not writable; c: up to date in a folder that takes no
    // new file (the last page, which goes through the copy scratch file).
    tree_.write("b/page.html", kNewPage);
    tree_.write("c/page.html", kNewPage);
    // Both folders change hands here and not through runAsNobody(), because a change of owner
    // renews a file's ctime and would spoil the comparison with the times taken below.
    giveToNobody(program_.path());
    giveToNobody(tree_.path());
    chmod(tree_.at("b/page.html").c_str(), 0444);
    chmod(tree_.at("c").c_str(), 0555);
    struct stat b {};
    struct stat c {};
    // Taken after the last chmod, which also renews the ctime.
    ASSERT_EQ(stat(tree_.at("b/page.html").c_str(), &b), 0);
    ASSERT_EQ(stat(tree_.at("c/page.html").c_str(), &c), 0);
    Outcome outcome = runInChild(becomeNobody, {"--run-list", "list"}, program_folder_);
    // This touches the ctime of the folder only, not that of the page compared below.
    chmod(tree_.at("c").c_str(), 0755);

    EXPECT_EQ(outcome.status, sorvane::kExitDone) << outcome.err;
    EXPECT_EQ(outcome.err.find("not updated, "), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out.find("in place"), std::string::npos) << outcome.out;
    EXPECT_EQ(readBytes(tree_.at("a/page.html")), kNewPage);
    for (const auto& [name, before] : {std::pair{"b/page.html", b}, std::pair{"c/page.html", c}}) {
        struct stat after {};
        ASSERT_EQ(stat(tree_.at(name).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << name;
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << name;
        // A program can put an mtime back but not a ctime, so an equal ctime shows that the file
        // was neither written nor given another mode or owner.
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec) << name;
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec) << name;
    }
    EXPECT_EQ(readBytes(program_.at("dum.dat")), kNewPage) << "the copy scratch file still holds the last page";
    const auto runs = history::RunHistory(program_folder_).runs();
    ASSERT_EQ(runs.size(), 1u);
    // Only the page that changed is recorded; the two that were already up to date do not appear
    // in the history.
    ASSERT_EQ(runs[0].pages.size(), 1u);
    EXPECT_EQ(runs[0].pages[0].path, tree_.at("a/page.html"));
}

TEST_F(FaultInjectionTest, anUnreadableContentFileIsNamedAndNothingRuns) {
    // The owner may write the file but not read it. The child fails on it once the file has been
    // given to its user.
    chmod(program_.at("content.txt").c_str(), 0200);
    auto before = contentsBelow(tree_.path());
    Outcome outcome = runAsNobody();
    EXPECT_EQ(outcome.status, sorvane::kExitUsage);
    EXPECT_NE(outcome.err.find("cannot read its content file " + program_.at("content.txt")), std::string::npos)
        << outcome.err;
    EXPECT_EQ(contentsBelow(tree_.path()), before);
    expectStoreIntact(program_folder_, "list");
}

/// Takes away one collected file once the run has handled the one before it.
class VanishingSink : public sorvane::ConsoleRunSink {
public:
    VanishingSink(std::ostream& out, std::ostream& err, int after, std::string path)
        : ConsoleRunSink(out, err), after_(after), path_(std::move(path)) {}

    void progressValue(int value) override {
        // The value counts the pages handled. With 1, b/page.html goes once a/page.html is done.
        // The run itself makes this call, so the moment is fixed without a second thread.
        if (value == after_)
            std::filesystem::remove(path_);
    }

private:
    int after_;
    std::string path_;
};

TEST(FileVanishing, aFileGoneBetweenTheWalkAndItsRewriteIsNamedAndNotMadeAgain) {
    // The last file takes another way (through the copy scratch file), so both are tried.
    // Each page goes once the run has put the pages before it in place.
    for (auto [gone, handledBefore] : {std::pair{"b/page.html", 1}, std::pair{"c/page.html", 2}}) {
        TempFolder program, tree;
        files::ProgramFolder programFolder(program.path());
        store::initializeStore(programFolder);
        auto opened = store::Store::open(programFolder);
        auto& store = std::get<store::Store>(opened);
        for (const char* folder : {"a", "b", "c"})
            tree.write(std::string(folder) + "/page.html", kOldPage);
        std::ostringstream out, err;
        VanishingSink sink(out, err, handledBefore, tree.at(gone));
        auto held = holdProgramFolder(programFolder);
        sorvane::ReplacementRun run(store, programFolder, held, sink);
        // The result is still true: a page that has gone does not stop the run for the others.
        EXPECT_TRUE(run.renewal({"<!-- start -->",
                                 "<!-- end -->",
                                 "new\r\n",
                                 "html",
                                 {{tree.path() + "/", "含む"}},
                                 std::nullopt,
                                 std::nullopt,
                                 text::PageEncoding::Cp932,
                                 std::nullopt}));

        // Pages are read ahead of being put in place, so the page may go before or after its reading.
        const std::string cause = tree.at(gone) + ": No such file or directory\n";
        EXPECT_TRUE(err.str() == "not updated, cannot read " + cause ||
                    err.str() == "not updated, cannot replace " + cause)
            << err.str();
        EXPECT_FALSE(exists(tree.at(gone))) << gone;
        // Two files are left, so neither was the lost page made again nor did a temporary file
        // stay behind.
        EXPECT_EQ(contentsBelow(tree.path()).size(), 2u) << gone;
        for (const auto& [path, bytes] : contentsBelow(tree.path()))
            EXPECT_EQ(bytes, kNewPage) << path;
    }
}

/// A disk that fills up during a run: each page grows when rewritten, and the room runs out
/// partway. On a machine that does not allow a small file system, a file-size limit stops
/// the larger pages instead.
TEST(DiskFull, filesThatNoLongerFitAreNamedAndLeftWholeAndTheStoreIsIntact) {
    constexpr int kPages = 24;
    const std::string content(6000, 'n');
    // Gives nothing where mounting is not allowed. The pages then lie in an ordinary folder, and a
    // limit in the child takes the place of the full disk.
    auto small = SmallFileSystem::mount(512 * 1024);
    TempFolder program, fallbackTree;
    const TempFolder& tree = small ? small->folder() : fallbackTree;
    files::ProgramFolder programFolder(program.path());
    ::storeList(programFolder, "list", {tree.path() + "/"}, program.write("content.txt", content));

    // Pages of two sizes, so that a file-size limit stops only the larger ones.
    auto page = [](int n, const std::string& inner) {
        return std::string(n % 2 == 0 ? 100 : 9000, 'f') + "\r\n<!-- start -->\r\n" + inner + "<!-- end -->\r\n";
    };
    for (int n = 0; n < kPages; ++n)
        tree.write("d/p" + std::to_string(100 + n) + ".html", page(n, "old\r\n"));
    std::function<bool()> limit = [] { return true; };
    if (small) {
        // Room left for about half the growth.
        std::size_t keepFree = 12 * 4096;
        // In blocks of 4096 bytes a short page grows from 1 to 2 and a long one from 3 to 4, so
        // the 24 pages need 24 more blocks while the filler leaves 12.
        tree.write("filler.bin", std::string(small->freeBytes() - keepFree, 'x'));
    } else {
        limit = [] {
            // A write beyond the limit sends this signal, which would end the child. Once it is
            // ignored, the write fails with an error that the run can report.
            signal(SIGXFSZ, SIG_IGN);
            // A short page grows to about 6100 bytes and stays under the limit, while a long one
            // goes from about 9000 to 15000 and exceeds it.
            rlimit size{12000, 12000};
            return setrlimit(RLIMIT_FSIZE, &size) == 0;
        };
    }

    Outcome outcome = runInChild(limit, {"--run-list", "list"}, programFolder);

    EXPECT_EQ(outcome.status, sorvane::kExitIncomplete) << outcome.err;
    const std::string cause = small ? "No space left on device" : "File too large";
    int updated = 0, named = 0;
    for (int n = 0; n < kPages; ++n) {
        std::string path = tree.at("d/p" + std::to_string(100 + n) + ".html");
        std::string bytes = readBytes(path);
        // The content file has no line end of its own here; the page still gets the end of that
        // line and an empty line after it.
        bool isNew = bytes == page(n, content + "\r\n\r\n");
        EXPECT_TRUE(isNew || bytes == page(n, "old\r\n")) << path << " is garbled";
        updated += isNew ? 1 : 0;
        if (!isNew) {
            // Each page that kept its old content has to be named with the cause, so that no page
            // is passed over in silence.
            EXPECT_NE(outcome.err.find("cannot replace " + path + ": " + cause), std::string::npos) << path << "\n"
                                                                                                    << outcome.err;
            ++named;
        }
    }
    EXPECT_GT(updated, 0);
    EXPECT_GT(named, 0);
    // How many pages fit may differ between machines, so the test asks only that both sides occur
    // and leaves the numbers in its report.
    RecordProperty("pagesUpdated", updated);
    RecordProperty("pagesNamed", named);
    // The filler lies in the same tree and makes one file more when the small file system is used.
    EXPECT_EQ(contentsBelow(tree.path()).size(), static_cast<std::size_t>(kPages + (small ? 1 : 0)))
        << "no file left behind";
    expectStoreIntact(programFolder, "list");
}

TEST(DiskFull, aFullDiskUnderTheStoreStopsTheRunBeforeAnyPageAndKeepsTheStore) {
    // Here the program folder lies on the small file system and the page elsewhere, so that the
    // store runs short and not the page.
    auto small = SmallFileSystem::mount(256 * 1024);
    if (!small)
        GTEST_SKIP() << "this machine does not allow mounting a small file system";
    TempFolder tree;
    files::ProgramFolder programFolder(small->folder().path());
    ::storeList(programFolder, "list", {tree.path() + "/"}, small->folder().write("content.txt", "new\r\n"));
    tree.write("page.html", kOldPage);
    // Takes up all the room that is left, once the list and its content file have been stored.
    small->folder().write("filler.bin", std::string(small->freeBytes(), 'x'));
    std::string storeBytes = readBytes(small->folder().at("data.mdb"));

    Outcome outcome = runInChild([] { return true; }, {"--run-list", "list"}, programFolder);

    EXPECT_NE(outcome.status, sorvane::kExitDone);
    // Neither status fits: both would say that the run had got as far as handling pages.
    EXPECT_NE(outcome.status, sorvane::kExitIncomplete);
    // The store says "full" in its own words; the history and the content scratch file in the
    // system's.
    EXPECT_TRUE((outcome.err.find(small->folder().at("data.mdb")) != std::string::npos &&
                 outcome.err.find("full") != std::string::npos) ||
                outcome.err.find("nothing was changed: cannot write the history folder " +
                                 small->folder().at("history/")) != std::string::npos ||
                outcome.err.find(small->folder().at("dam.dat") + ": No space left on device") != std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("No space left on device"), std::string::npos) << outcome.err;
    EXPECT_FALSE(exists(small->folder().at("history/1"))) << "a run that changed nothing records nothing";
    EXPECT_EQ(readBytes(tree.at("page.html")), kOldPage);
    std::filesystem::remove(small->folder().at("filler.bin"));
    // The comparison is byte for byte and comes before the store is opened again, so it shows that
    // the failed run left nothing behind in it.
    EXPECT_EQ(readBytes(small->folder().at("data.mdb")), storeBytes);
    expectStoreIntact(programFolder, "list");
}

struct HistoryRoom {
    const char* name;
    std::size_t pageSize;
    std::size_t oddPageSize; ///< small odd pages still fit once the even ones no longer do
    int pages;
    std::size_t roomForCopies; ///< beyond what the store and the scratch files take
};

void PrintTo(const HistoryRoom& room, std::ostream* os) {
    *os << room.name;
}

/// The history, in a program folder on a small file system, runs out of room partway through a
/// run (or at its first page) while the pages lie elsewhere, so that each old content takes a copy.
class HistoryFull : public testing::TestWithParam<HistoryRoom> {};

TEST_P(HistoryFull, theRunStopsBeforeThePageItCannotKeepAndRecordsExactlyThePagesItChanged) {
    const HistoryRoom& room = GetParam();
    auto small = SmallFileSystem::mount(2 * 1024 * 1024);
    if (!small)
        GTEST_SKIP() << "this machine does not allow mounting a small file system";
    TempFolder tree;
    files::ProgramFolder programFolder(small->folder().path());
    store::initializeStore(programFolder);
    auto opened = store::Store::open(programFolder);
    // std::get throws if the store did not open, which ends the test here.
    auto& store = std::get<store::Store>(opened);
    auto page = [](std::size_t size, const char* inner) {
        return std::string(size, 'o') + "\r\n<!-- start -->\r\n" + inner + "\r\n<!-- end -->\r\n";
    };
    std::map<std::string, std::size_t> sizes;
    for (int n = 0; n < room.pages; ++n) {
        const std::size_t size = n % 2 == 0 ? room.pageSize : room.oddPageSize;
        // The size is kept under the page's path, so that the page's old and new content can both
        // be built again for the checks.
        sizes[tree.write("d" + std::to_string(n % 3) + "/p" + std::to_string(n) + ".html", page(size, "old"))] = size;
    }
    // The store's work table and the scratch files take some of the room left.
    const std::string filler =
        small->folder().write("filler.bin", std::string(small->freeBytes() - 96 * 1024 - room.roomForCopies, 'x'));
    sorvane::ListSettings list;
    list.startCode = "<!-- start -->";
    list.endCode = "<!-- end -->";
    list.content = "new";
    list.extension = "html";
    list.folderRows = {{tree.path() + "/", "含む"}};

    auto started = history::HistoryRecorder::start(programFolder, history::kRunOfList, "list", 20);
    ASSERT_TRUE(std::holds_alternative<history::HistoryRecorder>(started));
    auto& history = std::get<history::HistoryRecorder>(started);
    // Noted here because the checks after finish() need the path, whether or not the folder is
    // still there.
    const std::string runFolder = history.folder();
    RecordingRunSink sink;
    {
        // The braces let go of the run and the folder before the later run below takes hold of the
        // folder again.
        auto held = holdProgramFolder(programFolder);
        sorvane::ReplacementRun run(store, programFolder, held, sink, &history);
        ASSERT_TRUE(run.renewal(list));
    }
    std::vector<std::string> pages;
    // The work table gives the order of the run, from which the pages changed before the stop can
    // be told.
    for (auto& rows = store.OpenRecordset("SELECT 名称 FROM データ ;"); !rows.Eof(); rows.MoveNext())
        pages.push_back(rows.text(0));
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(room.pages));

    ASSERT_EQ(sink.reportedProblems.size(), 1U) << "only the page it stopped at is named";
    const sorvane::FileProblem& problem = sink.reportedProblems[0];
    EXPECT_EQ(problem.kind, sorvane::FileProblem::Kind::HistoryNotKept);
    EXPECT_EQ(problem.error, ENOSPC);
    EXPECT_EQ(problem.scratch, history::RunHistory(programFolder).path());
    // The size counts only the filling of the page; with its code lines the page is longer, so the
    // room needed is at least this much.
    EXPECT_GE(problem.roomNeeded, sizes.at(problem.path));
    const auto stoppedAt = std::find(pages.begin(), pages.end(), problem.path);
    ASSERT_NE(stoppedAt, pages.end());
    // Everything in front of the page it stopped at, which itself does not belong to the changed
    // ones.
    const std::vector<std::string> changedPages(pages.begin(), stoppedAt);
    auto expectChangedBefore = [&](std::vector<std::string>::const_iterator stop) {
        // Pages in front of stop must hold the new content and those from stop onwards the old, so
        // passing the beginning of the list asks for old content everywhere.
        for (auto path = pages.cbegin(); path != pages.cend(); ++path)
            EXPECT_EQ(readBytes(*path), page(sizes.at(*path), path < stop ? "new" : "old")) << *path;
    };
    expectChangedBefore(stoppedAt);
    if (room.roomForCopies == 0)
        EXPECT_TRUE(changedPages.empty());
    else
        EXPECT_FALSE(changedPages.empty());
    EXPECT_TRUE(history.stoppedForRoom());
    EXPECT_EQ(history.recordedPages(), changedPages.size());

    // A later list of the same batch changes nothing, though the copies taken back left room.
    std::filesystem::remove(filler);
    {
        RecordingRunSink later;
        auto held = holdProgramFolder(programFolder);
        // The same recorder is passed on. It has already stopped for want of room, so this run
        // leaves every page alone and reports no further problem.
        sorvane::ReplacementRun run(store, programFolder, held, later, &history);
        EXPECT_TRUE(run.renewal(list));
        EXPECT_EQ(later.problemReports, 0);
    }
    expectChangedBefore(stoppedAt);

    // The history is read only after finish(), which closes the record of both runs.
    history.finish();
    auto runs = history::RunHistory(programFolder).runs();
    if (changedPages.empty()) {
        EXPECT_TRUE(runs.empty()) << "a run that changed nothing is not listed";
        EXPECT_FALSE(exists(runFolder));
        // Without a recorded run there is nothing to compare or undo.
        return;
    }
    ASSERT_EQ(runs.size(), 1U);
    std::vector<std::string> recorded;
    // Besides its header and its list of pages, the folder may hold only the copies that the
    // recorded pages refer to.
    std::set<std::string> inFolder = {std::string(history::kRunHeaderFile), std::string(history::kRunPagesFile)};
    for (const history::HistoryPage& page : runs[0].pages) {
        recorded.push_back(page.path);
        inFolder.insert(page.kept);
    }
    EXPECT_EQ(recorded, changedPages);
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(runFolder))
        found.insert(entry.path().filename().string());
    // Equal sets also rule out the opposite fault, a recorded page whose copy is missing.
    EXPECT_EQ(found, inFolder) << "no copy is left for a page that was not changed";
    EXPECT_EQ(contentsBelow(tree.path()).size(), pages.size()) << "no file left behind";

    auto held = holdProgramFolder(programFolder);
    auto undone = history::undoRun(programFolder, held, runs[0].number, 20);
    ASSERT_TRUE(std::holds_alternative<history::UndoOutcome>(undone));
    EXPECT_EQ(std::get<history::UndoOutcome>(undone).restoredCount, changedPages.size());
    // No page lies in front of the first, so after the undo each one has to hold its old content.
    expectChangedBefore(pages.begin());
}

/// The command line's account of the same: a run that could keep no old content changed nothing,
/// which its exit status says, and no run of it is listed.
TEST(HistoryFullOnTheCommandLine, aRunThatCouldKeepNothingExitsTwoNamingTheHistoryAndListsNoRun) {
    auto small = SmallFileSystem::mount(2 * 1024 * 1024);
    if (!small)
        GTEST_SKIP() << "this machine does not allow mounting a small file system";
    TempFolder tree;
    files::ProgramFolder programFolder(small->folder().path());
    // Each page alone is larger than the 96 KiB left free below, so whichever comes first cannot
    // be kept.
    const std::string page = std::string(256 * 1024, 'o') + "\r\n<!-- start -->\r\nold\r\n<!-- end -->\r\n";
    for (int n = 0; n < 3; ++n)
        tree.write("p" + std::to_string(n) + ".html", page);
    storeList(programFolder, "list", {tree.path() + "/"}, small->folder().write("content.txt", "new\r\n"));
    const auto before = contentsBelow(tree.path());
    small->folder().write("filler.bin", std::string(small->freeBytes() - 96 * 1024, 'x'));

    std::ostringstream out, err;
    // Called in this process: the full file system is the whole fault, and there is nothing for a
    // child to give up.
    EXPECT_EQ(sorvane::runCommandLine({"--run-list", "list"}, programFolder, out, err), sorvane::kExitUsage)
        << err.str();
    // The message is matched only up to "/p", so that the test does not depend on which page the
    // run takes first.
    EXPECT_NE(err.str().find("the run stopped before " + tree.path() + "/p"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("the history folder " + history::RunHistory(programFolder).path()), std::string::npos)
        << err.str();
    EXPECT_EQ(contentsBelow(tree.path()), before);
    EXPECT_TRUE(history::RunHistory(programFolder).runs().empty());
}

// Partway: the reading threads copy their turns of pages ahead, in any order, and those beyond
// the first turn (pages 16 to 59) hold 22 large pages at most, so the room for 24 is never all
// gone before the first page's copy; the 30 large pages overrun it.
INSTANTIATE_TEST_SUITE_P(Cases, HistoryFull,
                         testing::Values(HistoryRoom{"partway", 16 * 1024, 100, 60, 24 * 16 * 1024},
                                         HistoryRoom{"atTheFirstPage", 256 * 1024, 256 * 1024, 4, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
