/*
 * Drives the command line in-process against a temporary program folder and checks that what a run
 * replaces can be put back from the history. The tests share one pattern: write pages, store a
 * list over them, snapshot the tree, run, undo, then compare the tree with the snapshot. Exit
 * status, printed text and the files in the history folder are checked along the way. Runs are
 * numbered in the order they are made and an undo takes a number too, so the numbers expected in
 * messages depend on the order of commands within a test.
 */
#include "StoredList.h"

#include "support/PageCache.h"
#include "support/SmallFileSystem.h"
#include "support/TempFolder.h"

#include "sorvane/CommandLine.h"

#include "files/ExtendedAttributes.h"
#include "files/PinnedFile.h"
#include "history/HistoryRecorder.h"
#include "history/RunHistory.h"
#include "history/RunSizes.h"
#include "store/Store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace testing_support;

namespace {

/// Pages of every kind the run handles, each with a block.
const std::map<std::string, std::string> kPages = {
    {"crlf.html", "<P>\x93\xfa\x96\x7b</P>\r\n<!-- start -->\r\nold\r\n<!-- end -->\r\n"},
    {"cr-only.html", "top\r<!-- start -->\rold\r<!-- end -->\rbottom"},
    {"lf-only.html", "top\n<!-- start -->\nold\n<!-- end -->\n"},
    {"lone-lf.html", "a\nb\r\n<!-- start -->\r\nold\r\n<!-- end -->\r\n"},
    {"invalid-bytes.html", "\x80\xff\xfe\r\n<!-- start -->\r\n\x81\r\n<!-- end -->\r\n\xa0"},
    {"two-blocks.html", "<!-- start -->\r\n1\r\n<!-- end -->\r\nx\r\n<!-- start -->\r\n2\r\n<!-- end -->\r\n"},
};

// Fixture holding a program folder, for the store, the content file and the history, apart from
// the tree of pages. Keeping them apart lets a snapshot of the tree leave out what the program
// writes for itself.
class HistoryTest : public testing::Test {
protected:
    // Reads program_.path(), which works because program_ is declared before program_folder_ and
    // so is constructed first.
    HistoryTest() : program_folder_(program_.path()) {}

    // The content file's path is what lists are stored with, so a test that writes content.txt
    // again changes what its next run puts into the pages.
    void SetUp() override { content_ = program_.write("content.txt", "new\r\n"); }

    // Both streams are emptied first, so out_ and err_ hold the text of the latest command only.
    // Check or copy them before issuing another.
    int command(const std::vector<std::string>& arguments) {
        out_.str("");
        err_.str("");
        return sorvane::runCommandLine(arguments, program_folder_, out_, err_);
    }

    /// Writes every kind of page into `tree` and keeps a list "list" over it.
    void writePages(const TempFolder& tree) {
        // Everything goes below "site", the folder the list covers, so a test can put other files
        // in the tree outside the list's reach.
        for (const auto& [name, bytes] : kPages)
            tree.write("site/" + name, bytes);
        // A seventh page that matches the list's folder but has no block. Runs are expected to
        // record the six pages of kPages and not this one.
        tree.write("site/plain.html", "no block\r\n");
        storeList(program_folder_, "list", {tree.folder("site")}, content_);
    }

    history::RunHistory history() const { return history::RunHistory(program_folder_); }

    /// Keeps a batch `name` of the stored `lists`, in their order.
    void storeBatch(const std::string& name, const std::vector<std::string>& lists) {
        // The opened store lives until this function returns, so it is closed again before a test
        // runs a command that opens the same store.
        auto opened = store::Store::open(program_folder_);
        auto& store = std::get<store::Store>(opened);
        // A batch is one row naming it, then one row in the second table for each list. The rows
        // go in following the order of the vector, which is the order the lists are expected to
        // run in.
        store.Execute("INSERT INTO 一括 (名称,フラグ) VALUES(?,'html') ;", {name});
        for (const std::string& list : lists)
            store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES(?,?) ;", {name, list});
    }

    // Order matters here: program_folder_ is built from the path of program_, and members are
    // initialised in declaration order whatever the constructor lists.
    TempFolder program_;
    TempFolder tree_;
    files::ProgramFolder program_folder_;
    std::string content_;
    std::ostringstream out_, err_;
};

// contentsBelow compares bytes by path, so mode, owner and attribute of one chosen page are
// checked separately. Giving the page to another user needs privileges, and the test stops at that
// assertion without them.
TEST_F(HistoryTest, anUndoPutsBackEveryPageByteForByteWithItsModeAndAttributes) {
    writePages(tree_);
    const std::string special = tree_.at("site/crlf.html");
    chmod(special.c_str(), 0640);
    ASSERT_EQ(chown(special.c_str(), 65534, 65534), 0);
    ASSERT_EQ(setxattr(special.c_str(), "user.note", "kept", 4, 0), 0);
    const auto before = contentsBelow(tree_.path());

    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    // Guards against an empty success: if the run had changed nothing, the comparison after the
    // undo would hold without any page having been restored.
    ASSERT_NE(contentsBelow(tree_.path()), before);
    auto runs = history().runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].kind, history::kRunOfList);
    EXPECT_EQ(runs[0].name, "list");
    EXPECT_EQ(runs[0].pages.size(), kPages.size()) << "the page without a block is not recorded";

    ASSERT_EQ(command({"--undo"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(out_.str(), "restored 6 pages of run 1 (this undo is run 2)\n");
    EXPECT_EQ(contentsBelow(tree_.path()), before);
    struct stat status {};
    ASSERT_EQ(stat(special.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_uid, 65534u);
    // Zero-filled because the attribute is stored as four bytes without a terminator; the zeros
    // after them let the buffer be compared as a C string.
    char note[8] = {};
    EXPECT_EQ(getxattr(special.c_str(), "user.note", note, sizeof note), 4);
    EXPECT_STREQ(note, "kept");
}

// Run 1 replaces the pages, run 2 undoes it, and the plain undo picks the newest run, 2, and
// becomes run 3. Undoing an undo therefore brings back the pages as run 1 left them, not as they
// were at the start.
TEST_F(HistoryTest, anUndoCanItselfBeUndoneAndTheHistoryListsBoth) {
    writePages(tree_);
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone);
    const auto afterRun = contentsBelow(tree_.path());
    ASSERT_EQ(command({"--undo", "1"}), sorvane::kExitDone);
    ASSERT_EQ(command({"--undo"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(out_.str(), "restored 6 pages of run 2 (this undo is run 3)\n");
    EXPECT_EQ(contentsBelow(tree_.path()), afterRun);

    ASSERT_EQ(command({"--history"}), sorvane::kExitDone);
    const std::string listing = out_.str();
    // The listing is compared by position: a smaller offset means an earlier line, so the undo of
    // run 2 has to come before the undo of run 1, and that before the list's run.
    auto undoOf2 = listing.find("undo of run 2"), undoOf1 = listing.find("undo of run 1"),
         list = listing.find("list list");
    ASSERT_NE(undoOf2, std::string::npos) << listing;
    EXPECT_TRUE(undoOf2 < undoOf1 && undoOf1 < list) << "newest first:\n" << listing;
}

TEST_F(HistoryTest, eachRecordNamesThePagesRealFolderAndRecordsWithoutOneAreStillUndone) {
    writePages(tree_);
    const auto before = contentsBelow(tree_.path());
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone);
    // Resolved through canonical() because the temporary folder may itself be reached through a
    // symbolic link, while the record is expected to name the real folder.
    const std::string realSite = std::filesystem::canonical(tree_.at("site")).string();
    // Held in a named variable so that the pages outlive the loop header; ranging straight over a
    // member of the temporary result would not keep them alive.
    const auto runs = history().runs();
    for (const history::HistoryPage& page : runs.at(0).pages)
        EXPECT_EQ(page.folder, realSite) << page.path;

    // The records as runs made them before they named the folder.
    const std::string pagesFile = history().folderOf(1) + "/" + std::string(history::kRunPagesFile);
    // Takes the records file apart line by line and writes back only its first five fields, which
    // drops the folder. The fields are split at white space, so this relies on page paths without
    // spaces.
    std::istringstream records(readBytes(pagesFile));
    std::string older;
    for (std::string line; std::getline(records, line);) {
        std::istringstream fields(line);
        std::string kept, hash, size, length, path;
        fields >> kept >> hash >> size >> length >> path;
        older += kept + " " + hash + " " + size + " " + length + " " + path + "\n";
    }
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the history is read again.
    std::ofstream(pagesFile, std::ios::binary | std::ios::trunc) << older;
    const auto olderRuns = history().runs();
    for (const history::HistoryPage& page : olderRuns.at(0).pages)
        EXPECT_EQ(page.folder, "") << page.path;

    // With the folder gone from the records, the undo has only each page's path to find it by, and
    // must still restore everything.
    ASSERT_EQ(command({"--undo"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(contentsBelow(tree_.path()), before);
}

// Of the six recorded pages one is edited and one removed, so the undo names two, restores the
// other four and exits as incomplete. The edited page must keep its new text, since overwriting it
// would lose work done after the run.
TEST_F(HistoryTest, aPageChangedSinceTheRunIsNamedAndLeftWhileTheOthersAreRestored) {
    writePages(tree_);
    const auto before = contentsBelow(tree_.path());
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone);
    const std::string edited = tree_.write("site/lf-only.html", "edited by hand\n");
    std::filesystem::remove(tree_.at("site/cr-only.html"));

    EXPECT_EQ(command({"--undo"}), sorvane::kExitIncomplete);
    EXPECT_NE(err_.str().find("not restored, changed since run 1: " + edited + "\n"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("not restored, changed since run 1: " + tree_.at("site/cr-only.html")),
              std::string::npos);
    EXPECT_EQ(readBytes(edited), "edited by hand\n");
    EXPECT_FALSE(exists(tree_.at("site/cr-only.html"))) << "a page removed since is not made again";
    for (const char* name : {"crlf.html", "lone-lf.html", "invalid-bytes.html", "two-blocks.html"})
        EXPECT_EQ(readBytes(tree_.at(std::string("site/") + name)), before.at(tree_.at(std::string("site/") + name)));
}

// Pages and kept contents that come from the disk are asked for a turn at a time; each page is
// still restored, or named, as it would be from the cache.
TEST_F(HistoryTest, anUndoOfPagesThatComeFromTheDiskPutsBackEachPageOrNamesIt) {
    // The 300 pages are spread over five folders by n % 5, which is why page 123 is found in f3
    // below.
    for (int n = 0; n < 300; ++n) {
        tree_.write("site/f" + std::to_string(n % 5) + "/p" + std::to_string(n) + ".html",
                    "<P>" + std::to_string(n) + "</P>\r\n<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    }
    storeList(program_folder_, "list", {tree_.folder("site")}, content_);
    auto before = contentsBelow(tree_.path());
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    const std::string edited = tree_.write("site/f3/p123.html", "edited by hand\r\n");
    // The snapshot is corrected to the edited text, so the final comparison expects 299 restored
    // pages and this one untouched.
    before[edited] = "edited by hand\r\n";
    // Both trees are dropped from the cache: the pages as the run left them, and the program
    // folder with the old contents kept in the history. If one file cannot be dropped the case
    // under test does not arise, so the test is skipped.
    for (const TempFolder* folder : {&tree_, &program_}) {
        for (const auto& [path, bytes] : contentsBelow(folder->path())) {
            if (!dropFromPageCache(path))
                GTEST_SKIP() << "the file system under " << folder->path() << " keeps its files in memory";
        }
    }

    EXPECT_EQ(command({"--undo"}), sorvane::kExitIncomplete);
    EXPECT_EQ(out_.str(), "restored 299 pages of run 1 (this undo is run 2)\n");
    EXPECT_NE(err_.str().find("not restored, changed since run 1: " + edited + "\n"), std::string::npos) << err_.str();
    EXPECT_EQ(contentsBelow(tree_.path()), before);
}

// The first list turns "old" into "new" and the second turns "new" into "second", so one page has
// two records in a single run. Only by undoing the second step before the first does the page end
// at "old"; the other order would leave it at "new".
TEST_F(HistoryTest, aPageReplacedByTwoListsOfABatchComesBackToItsFirstContent) {
    const std::string page = tree_.write("site/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    storeList(program_folder_, "first", {tree_.folder("site")}, content_);
    storeList(program_folder_, "second", {tree_.folder("site")}, program_.write("second.txt", "second\r\n"));
    storeBatch("both", {"first", "second"});

    ASSERT_EQ(command({"--run-batch", "both"}), sorvane::kExitDone) << err_.str();
    // The content file already ends in a line break and the replacement adds another, hence the
    // empty line before the end mark.
    EXPECT_EQ(readBytes(page), "<!-- start -->\r\nsecond\r\n\r\n<!-- end -->\r\n");
    auto runs = history().runs();
    ASSERT_EQ(runs.size(), 1u) << "one run for the whole batch";
    EXPECT_EQ(runs[0].kind, history::kRunOfBatch);
    EXPECT_EQ(runs[0].pages.size(), 2u);
    ASSERT_EQ(command({"--undo"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(readBytes(page), "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
}

// The undo looks at pages ahead, on more than one thread, while it puts earlier ones back. A page's
// second step is put back first, and its first step must then be looked at as the second left it,
// however far apart the two records lie: within the pages looked at ahead, within one group of
// replacements, a little beyond the pages ahead where the records of one looking thread lie among
// those of another, or further.
TEST_F(HistoryTest, everyPageReplacedByTwoListsOfABatchComesBackHoweverFarApartItsStepsAre) {
    const std::string second = program_.write("second.txt", "second\r\n");
    for (int pages : {2, 300, 513, 560, 700, 1100}) {
        SCOPED_TRACE(pages);
        // Each round gets its own folder, lists and batch, named after its page count, so pages
        // and store rows of an earlier round cannot take part in a later one.
        const std::string site = "site" + std::to_string(pages);
        for (int n = 0; n < pages; ++n) {
            tree_.write(site + "/f" + std::to_string(n % 7) + "/p" + std::to_string(n) + ".html",
                        "<P>" + std::to_string(n) + "</P>\r\n<!-- start -->\r\nold\r\n<!-- end -->\r\n");
        }
        const auto before = contentsBelow(tree_.path());
        storeList(program_folder_, "first" + site, {tree_.folder(site)}, content_);
        storeList(program_folder_, "second" + site, {tree_.folder(site)}, second);
        storeBatch("both" + site, {"first" + site, "second" + site});

        ASSERT_EQ(command({"--run-batch", "both" + site}), sorvane::kExitDone) << err_.str();
        ASSERT_EQ(command({"--undo"}), sorvane::kExitDone) << err_.str();
        // Each page is counted once per step: 300 pages replaced by two lists are reported as 600
        // restored.
        EXPECT_NE(out_.str().find("restored " + std::to_string(2 * pages) + " pages of run"), std::string::npos)
            << out_.str();
        EXPECT_EQ(err_.str(), "");
        EXPECT_EQ(contentsBelow(tree_.path()), before);
        // What was made ready for a step looked at too early is dropped, its keeping too.
        const auto undo = history().run(*history().newest());
        ASSERT_TRUE(undo);
        std::set<std::string> recorded;
        for (const history::HistoryPage& page : undo->pages)
            recorded.insert(page.kept);
        // Collects the file names actually in the undo's folder, leaving out its header and
        // records. Comparing them with the recorded names catches both a leftover copy without a
        // record and a record whose copy is gone.
        std::set<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(history().folderOf(undo->number))) {
            const std::string name = entry.path().filename();
            if (name != history::kRunHeaderFile && name != history::kRunPagesFile)
                kept.insert(name);
        }
        EXPECT_EQ(kept, recorded);
    }
}

TEST_F(HistoryTest, theHistoryKeepsExactlyTheLastRunsItIsToldToKeep) {
    const std::string page = tree_.write("site/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    storeList(program_folder_, "list", {tree_.folder("site")}, content_);
    ASSERT_EQ(command({"--keep-runs", "3"}), sorvane::kExitDone);
    for (int run = 1; run <= 5; ++run) {
        // The content differs on each pass so that each run really changes the page; a run that
        // changes nothing is not recorded and would upset the numbering.
        program_.write("content.txt", "run " + std::to_string(run) + "\r\n");
        ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << run;
    }
    std::vector<std::uint64_t> kept;
    for (const auto& run : history().runs())
        kept.push_back(run.number);
    // Five runs with a limit of three leave 5, 4 and 3, newest first as runs() returns them.
    EXPECT_EQ(kept, (std::vector<std::uint64_t>{5, 4, 3}));
    EXPECT_FALSE(exists(history().folderOf(2)));

    program_.write("content.txt", "run 6\r\n");
    // The new limit comes with the run itself: run 6 is made and runs 3 to 5 go, so asking to undo
    // run 5 is then a usage error.
    ASSERT_EQ(command({"--keep-runs", "1", "--run-list", "list"}), sorvane::kExitDone);
    ASSERT_EQ(history().runs().size(), 1u) << "the setting is kept and applied at the start of the run";
    EXPECT_EQ(command({"--undo", "5"}), sorvane::kExitUsage);
    EXPECT_EQ(err_.str(), "sorvane: there is no run 5 in the history (see sorvane --history)\n");
    for (const char* wrong : {"0", "none", "-1"})
        EXPECT_EQ(command({"--keep-runs", wrong}), sorvane::kExitUsage) << wrong;
    EXPECT_EQ(history().runs().size(), 1u);
}

// With one run kept, each new run removes its predecessor: run 2 displaces run 1, the undo becomes
// 3 and displaces 2, and the last run becomes 4. If numbers were taken from what is still listed,
// an old number could come to mean a different run.
TEST_F(HistoryTest, runNumbersNeverRepeatThoughEveryEarlierRunWasPruned) {
    const std::string page = tree_.write("site/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    storeList(program_folder_, "list", {tree_.folder("site")}, content_);
    ASSERT_EQ(command({"--keep-runs", "1"}), sorvane::kExitDone);
    auto numbers = [this] {
        std::vector<std::uint64_t> kept;
        for (const auto& run : history().runs())
            kept.push_back(run.number);
        return kept;
    };
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone);
    program_.write("content.txt", "second\r\n");
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone);
    EXPECT_EQ(numbers(), std::vector<std::uint64_t>{2});
    ASSERT_EQ(command({"--undo"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(out_.str(), "restored 1 page of run 2 (this undo is run 3)\n");
    EXPECT_EQ(numbers(), std::vector<std::uint64_t>{3});
    // The undo put back the content of run 1, so the same "second" content changes the page again
    // and this run is recorded as 4.
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone);
    EXPECT_EQ(numbers(), std::vector<std::uint64_t>{4});
    EXPECT_EQ(command({"--undo", "1"}), sorvane::kExitUsage) << "run 1 was pruned; no later run took its number";
    EXPECT_EQ(readBytes(page), "<!-- start -->\r\nsecond\r\n\r\n<!-- end -->\r\n");
}

TEST_F(HistoryTest, oldContentsOnTheSameFileSystemAreKeptWithoutACopy) {
    const std::string page = tree_.write("site/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    // Noted before the run, because afterwards the page's path may lead to a different file; the
    // inode number is what identifies the old one.
    struct stat old {};
    ASSERT_EQ(stat(page.c_str(), &old), 0);
    storeList(program_folder_, "list", {tree_.folder("site")}, content_);
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone);
    struct stat program {
    }, kept{};
    ASSERT_EQ(stat(program_.path().c_str(), &program), 0);
    // A hard link cannot cross file systems, so the inode comparison only means something when
    // both folders are on the same device.
    if (program.st_dev != old.st_dev)
        GTEST_SKIP() << "the program folder and the tree lie on different file systems here";
    ASSERT_EQ(stat((history().folderOf(1) + "/1").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, old.st_ino) << "the old file itself is kept, linked";
}

TEST_F(HistoryTest, pagesOnAnotherFileSystemThanTheHistoryAreCopiedAndRestored) {
    auto small = SmallFileSystem::mount(1024 * 1024);
    if (!small)
        GTEST_SKIP() << "mounting a small file system is not allowed here";
    writePages(small->folder());
    const std::string special = small->folder().at("site/crlf.html");
    // An unusual mode that a newly created copy would hardly get by default, so finding it after
    // the undo shows that it was carried through the copy.
    chmod(special.c_str(), 0604);
    const auto before = contentsBelow(small->folder().path());
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    ASSERT_EQ(command({"--undo"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(contentsBelow(small->folder().path()), before);
    struct stat status {};
    ASSERT_EQ(stat(special.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
}

TEST_F(HistoryTest, aDryRunRecordsNothing) {
    writePages(tree_);
    ASSERT_EQ(command({"--run-list", "list", "--dry-run", "--summary"}), sorvane::kExitDone) << err_.str();
    EXPECT_TRUE(history().runs().empty());
    // Having nothing to undo is answered as a usage error with a message, not as a success that
    // restored nothing.
    EXPECT_EQ(command({"--undo"}), sorvane::kExitUsage);
    EXPECT_EQ(err_.str(), "sorvane: there is no run in the history to undo\n");
}

// Plays out an undo cut off between two steps: three records are written but only two pages are
// put back. Run 2 must then count as an interrupted undo with two pages, and the next plain undo
// must complete it under the same number.
TEST_F(HistoryTest, anUndoKilledAfterSomePagesIsListedWithThoseAndAPlainUndoFinishesIt) {
    writePages(tree_);
    const auto before = contentsBelow(tree_.path());
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    const history::HistoryRun run = history().runs().at(0);
    ASSERT_EQ(run.pages.size(), 6U);

    // An undo that puts back two pages and has written the record of a third when it is killed.
    pid_t child = fork();
    if (child == 0) {
        auto started = history::HistoryRecorder::start(program_folder_, history::kRunOfUndo, "1", 20);
        auto& recorder = std::get<history::HistoryRecorder>(started);
        files::FolderOpener folders;
        for (std::size_t n = 0; n < 3; ++n) {
            // Walks the records from the last one back, indexes 5, 4 and 3 of six, in the order an
            // undo takes them.
            const history::HistoryPage& page = run.pages[run.pages.size() - 1 - n];
            const std::string old = readBytes(history().folderOf(1) + "/" + page.kept);
            auto opened = files::openPinned(page.path, folders);
            auto& pinned = std::get<files::OpenedPinnedFile>(opened);
            auto kept = recorder.keepOld(pinned.pinned, pinned.file.fd(), history::HistoryRecorder::Keeping::Copy);
            files::ContentFingerprint fingerprint;
            // The fingerprint is taken from the content the page is about to receive, not from
            // what it holds now. It is what tells a page that was put back from one that was only
            // recorded.
            fingerprint.add(old);
            recorder.record(pinned.pinned, std::get<std::string>(kept), fingerprint);
            // The record is written out before the page is touched, so a stop between the two
            // leaves a record without a change and never a changed page without a record.
            if (recorder.writeRecords() != 0)
                _exit(1);
            // Skipped for the third page, which leaves it recorded but still holding the content
            // of run 1. The path is cut down to the part below the tree, as write() takes it.
            if (n < 2)
                tree_.write(page.path.substr(tree_.path().size() + 1), old);
        }
        // Leaves without running destructors or exit handlers, so the recorder is never finished
        // and the child does not go on as a second copy of the test program.
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_EQ(command({"--history"}), sorvane::kExitDone);
    // Its pages, then the room it takes.
    const std::regex interrupted(R"(\n +2  [-0-9]+ [:0-9]+ +2 +[.0-9]+ KiB  undo of run 1 \(interrupted\)\n)");
    // The listing has to show 2 pages although three records exist, since the third page was not
    // put back.
    EXPECT_TRUE(std::regex_search(out_.str(), interrupted)) << out_.str();

    ASSERT_EQ(command({"--undo"}), sorvane::kExitDone) << err_.str();
    // Four more and not three: six pages less the two put back, with the page that was recorded
    // but not changed among the rest.
    EXPECT_EQ(out_.str(), "finished the interrupted undo run 2: restored 4 more pages of run 1\n");
    EXPECT_EQ(contentsBelow(tree_.path()), before);
    auto runs = history().runs();
    ASSERT_EQ(runs.size(), 2U) << "the undo was finished as the one it was";
    EXPECT_FALSE(runs[0].interrupted);
    std::set<std::string> restored;
    for (const history::HistoryPage& page : runs[0].pages)
        restored.insert(page.path);
    // Six records for six different paths show that the page recorded before the stop does not end
    // up listed twice.
    EXPECT_EQ(runs[0].pages.size(), 6U);
    EXPECT_EQ(restored.size(), 6U);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(history().folderOf(2)))
        ++files;
    EXPECT_EQ(files, 2U + 6U) << "its header and records, and a copy of each page it put back";

    ASSERT_EQ(command({"--history"}), sorvane::kExitDone);
    const std::regex finished(R"(\n +2  [-0-9]+ [:0-9]+ +6 +[.0-9]+ KiB  undo of run 1\n)");
    EXPECT_TRUE(std::regex_search(out_.str(), finished)) << out_.str();
}

// Four pages of 64 KiB make 256 KiB a run. Within 700 KiB two runs fit at 512 KiB, while a third
// would bring it to 768 KiB, so only runs 5 and 4 remain.
TEST_F(HistoryTest, theHistoryKeepsTheNewestRunsWithinItsSizeAndNeverTheRunBeingMade) {
    // Pages of 64 KiB: each run keeps 256 KiB of old content.
    for (int page = 0; page < 4; ++page)
        tree_.write("site/p" + std::to_string(page) + ".html",
                    std::string(64 * 1024, 'x') + "\r\n<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    storeList(program_folder_, "list", {tree_.folder("site")}, content_);
    ASSERT_EQ(command({"--keep-size", "700K"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(out_.str(), "the history keeps the last 20 runs within 700.0 KiB\n");
    auto numbers = [this] {
        std::vector<std::uint64_t> kept;
        for (const auto& run : history().runs())
            kept.push_back(run.number);
        return kept;
    };
    for (int run = 1; run <= 5; ++run) {
        program_.write("content.txt", "run " + std::to_string(run) + "\r\n");
        ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << run;
        // Checked after each run and not only at the end, so pruning has to keep up as the history
        // grows.
        EXPECT_LE(history().sizeOnDisk(), 700u * 1024) << run;
    }
    EXPECT_EQ(numbers(), (std::vector<std::uint64_t>{5, 4})) << "the newest that fit";
    ASSERT_EQ(command({"--history"}), sorvane::kExitDone);
    EXPECT_NE(out_.str().find("kept within 700.0 KiB\n"), std::string::npos) << out_.str();

    // A limit below one run still keeps the run just made.
    program_.write("content.txt", "run 6\r\n");
    ASSERT_EQ(command({"--keep-size", "1", "--run-list", "list"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(numbers(), std::vector<std::uint64_t>{6});
    // The undo needs the old contents of run 6 although the limit is far exceeded; run 6 may go
    // only once its pages are back, which leaves run 7 alone.
    ASSERT_EQ(command({"--undo"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(numbers(), std::vector<std::uint64_t>{7}) << "the undo, kept as the run being made";
    for (const char* wrong : {"0", "lots", "1.5", "-3M"})
        EXPECT_EQ(command({"--keep-size", wrong}), sorvane::kExitUsage) << wrong;
}

TEST_F(HistoryTest, theRoomARunRemembersIsAtLeastWhatItTakes) {
    writePages(tree_);
    // A page with a second name has its old content copied into the history, not linked.
    const std::string linked =
        tree_.write("site/big.html", std::string(100 * 1024, 'x') + "\r\n<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    // The second name lies outside "site" and has no .html ending, so the list covers the page
    // under its first name only.
    ASSERT_EQ(link(linked.c_str(), tree_.at("second-name").c_str()), 0);
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    // The undo, run 2, keeps the pages as the run left them; it too is not measured file by file.
    ASSERT_EQ(command({"--undo"}), sorvane::kExitDone) << err_.str();
    const history::RunSizes remembered = history::rememberedRunSizes(history().path());
    for (std::uint64_t run : {1, 2}) {
        ASSERT_EQ(remembered.count(run), 1u) << run;
        // This size is measured from the files in the run's folder, to hold against the remembered
        // one. The remembered size may not be smaller, and may exceed it by at most 64 KiB.
        const std::uint64_t measured = history().sizeOnDisk(run);
        EXPECT_GE(remembered.at(run).bytes, measured) << run;
        EXPECT_LE(remembered.at(run).bytes, measured + 64 * 1024) << run << ": near what it takes, not far above";
    }
}

// The third pass uses the same content as the second, so it changes no page. With a limit of two,
// making room for it in advance would have cost run 1, which must still be listed.
TEST_F(HistoryTest, aRunThatChangesNothingPrunesNothing) {
    tree_.write("site/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    storeList(program_folder_, "list", {tree_.folder("site")}, content_);
    ASSERT_EQ(command({"--keep-runs", "2"}), sorvane::kExitDone);
    for (const char* content : {"first\r\n", "second\r\n", "second\r\n"}) {
        program_.write("content.txt", content);
        ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    }
    std::vector<std::uint64_t> kept;
    for (const auto& run : history().runs())
        kept.push_back(run.number);
    EXPECT_EQ(kept, (std::vector<std::uint64_t>{2, 1}));
}

} // namespace
