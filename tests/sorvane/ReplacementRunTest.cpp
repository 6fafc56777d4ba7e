/*
 * Runs replacement lists over real pages in temporary folders and compares the bytes left on disk
 * with those expected. A test writes its pages into the tree, adjusts the fixture's default list,
 * and passes it to run(), which reports to the shared sink_. The assertions then look at the
 * pages, at the messages, problems and progress in the sink, and at the scratch files dam.dat (the
 * content) and dum.dat (the last page handled). Tests about permissions go through runAsNobody()
 * with a store and sink of their own, and two tests build the run themselves to attach a history
 * recorder.
 */
#include "BlockCases.h"
#include "ListRunFixture.h"
#include "RecordingRunSink.h"

#include "support/AsUser.h"
#include "support/HeldFolder.h"
#include "support/TempFolder.h"

#include "sorvane/ReplacementRun.h"

#include "history/HistoryRecorder.h"
#include "history/RunUndo.h"
#include "store/StoreError.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

using namespace testing_support;

namespace {

class ReplacementRunTest : public ListRunFixture {
protected:
    // One sink_ serves all the run() calls of a test, which is why a test that compares messages
    // after several runs clears them in between.
    bool run(const sorvane::ListSettings& list) { return runList(list, sink_); }

    /// Runs `list` as the ordinary user, with a store and sink of its own: 0 where `judge` finds
    /// the run's result and what it said as it should be.
    int runAsNobody(const sorvane::ListSettings& list,
                    const std::function<bool(bool renewed, const RecordingRunSink&)>& judge) {
        // The verdict comes back as an int, so `judge` has to fold all its checks into one bool: 0
        // for true, 1 for false.
        return testing_support::runAsNobody([&] {
            // `store` below refers into this variant, so the variant has to stay alive until the
            // run is over.
            auto opened = store::Store::open(program_folder_);
            auto& store = std::get<store::Store>(opened);
            RecordingRunSink sink;
            auto held = holdProgramFolder(program_folder_);
            sorvane::ReplacementRun run(store, program_folder_, held, sink);
            const bool renewed = run.renewal(list);
            return judge(renewed, sink) ? 0 : 1;
        });
    }

    RecordingRunSink sink_;
};

class BlockReplacement : public ReplacementRunTest, public testing::WithParamInterface<BlockCase> {};

// The start code is the plain line "S" in all cases; the end code, the content and both page texts
// come from the case.
TEST_P(BlockReplacement, rewritesTheFileAsExpected) {
    std::string page = tree_.write("page.html", GetParam().before);
    auto list = settings(GetParam().content);
    list.startCode = "S";
    list.endCode = GetParam().endCode;
    EXPECT_TRUE(run(list));
    EXPECT_EQ(readBytes(page), GetParam().after);
    EXPECT_EQ(sink_.problemReports, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockReplacement, blockCases(), [](const auto& info) { return info.param.name; });

// Takes the two lists in turn, one without a start code and one without an end code. Both must be
// refused with the same message.
TEST_F(ReplacementRunTest, refusesAnEmptyCodeAfterEmptyingTheWorkTable) {
    const std::string block = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";
    std::string page = tree_.write("page.html", block);
    auto noStart = settings();
    noStart.startCode.clear();
    auto noEnd = settings();
    noEnd.endCode.clear();
    for (const auto& list : {noStart, noEnd}) {
        // A row is put in before each run, so that finding the table empty afterwards shows that
        // the refused run itself emptied it.
        store_.Execute("INSERT INTO データ (名称) VALUES (?) ;", {"left over"});
        sink_.messages.clear();
        EXPECT_FALSE(run(list));
        EXPECT_EQ(sink_.messages, (std::vector<RecordingRunSink::Message>{
                                      {"更新開始コードもしくは更新終了コードが入力されていません。", "メッセージ"}}));
        EXPECT_TRUE(store_.OpenRecordset("SELECT 名称 FROM データ ;").Eof());
    }
    // The refusal comes before the content is written to its scratch file; compare
    // noMatchingFileIsRefusedAfterTheContentWasWritten, where dam.dat is already there.
    EXPECT_FALSE(exists(program_.at("dam.dat")));
    EXPECT_EQ(readBytes(page), block);
}

// The codes are tested for being empty without trimming: a single blank is a valid start code and
// matches the line that holds just that blank.
TEST_F(ReplacementRunTest, aCodeOfBlanksIsNotEmpty) {
    std::string page = tree_.write("page.html", " \r\nold\r\n<!-- end -->\r\n");
    auto list = settings();
    list.startCode = " ";
    EXPECT_TRUE(run(list));
    EXPECT_EQ(readBytes(page), " \r\nnew\r\n<!-- end -->\r\n");
}

// The list asks for "html", so page.htm does not match. By then dam.dat has been written, with the
// lone LF of "a\nb" turned into CRLF and a line end added after "b".
TEST_F(ReplacementRunTest, noMatchingFileIsRefusedAfterTheContentWasWritten) {
    tree_.write("page.htm", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    EXPECT_FALSE(run(settings("a\nb")));
    EXPECT_EQ(sink_.messages, (std::vector<RecordingRunSink::Message>{{"更新対象ファイルがありません", "メッセージ"}}));
    EXPECT_EQ(readBytes(program_.at("dam.dat")), "a\r\nb\r\n");
    EXPECT_EQ(readBytes(tree_.at("page.htm")), "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
}

// The good page lies between two broken ones, so the run must carry on after the first problem.
// The second broken page is also the last file, which the run handles by a way of its own.
// Problems are expected in the order of the pages, and renewal() still gives true.
TEST_F(ReplacementRunTest, anUnterminatedBlockLeavesThatFileUntouchedAndIsNamed) {
    std::string broken = tree_.write("a/broken.html", "<!-- start -->\r\nno end here\n");
    std::string good = tree_.write("b/good.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    std::string last = tree_.write("c/last.html", "<!-- start -->\r\nstill no end");
    EXPECT_TRUE(run(settings()));
    EXPECT_EQ(readBytes(broken), "<!-- start -->\r\nno end here\n");
    EXPECT_EQ(readBytes(last), "<!-- start -->\r\nstill no end");
    EXPECT_EQ(readBytes(good), "<!-- start -->\r\nnew\r\n<!-- end -->\r\n");
    ASSERT_EQ(sink_.reportedProblems.size(), 2u);
    EXPECT_EQ(sink_.reportedProblems[0].path, broken);
    EXPECT_EQ(sink_.reportedProblems[0].kind, sorvane::FileProblem::Kind::Unterminated);
    EXPECT_EQ(sink_.reportedProblems[1].path, last);
}

// The page without a charset is taken as Shift_JIS, which has no place for U+00A5. The first
// content line, "fine", would fit, yet the page must keep all its old bytes: a page is written
// whole or not at all. `inCodes` is false because the character stands in the content and not in a
// start or end code.
TEST_F(ReplacementRunTest, contentThatAPagesEncodingCannotHoldLeavesThatPageNamedAndWritesTheOthers) {
    const std::string old = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";
    std::string sjis = tree_.write("a/page.html", old);
    std::string utf8 = tree_.write("b/page.html", "<meta charset=\"utf-8\">\r\n" + old);
    EXPECT_TRUE(run(settings("fine\r\n¥100")));
    EXPECT_EQ(readBytes(sjis), old);
    EXPECT_EQ(readBytes(utf8), "<meta charset=\"utf-8\">\r\n<!-- start -->\r\nfine\r\n¥100\r\n<!-- end -->\r\n");
    ASSERT_EQ(sink_.reportedProblems.size(), 1u);
    const auto& problem = sink_.reportedProblems[0];
    EXPECT_EQ(problem.path, sjis);
    EXPECT_EQ(problem.kind, sorvane::FileProblem::Kind::EncodingCannotHold);
    EXPECT_EQ(problem.character, U'¥');
    EXPECT_EQ(problem.encoding, "Shift_JIS");
    EXPECT_FALSE(problem.inCodes);
}

// Pages without a block count towards progress too: three plain files give the range 0 to 3 and
// the values 1, 2, 3.
TEST_F(ReplacementRunTest, progressGoesFromOneToTheNumberOfFiles) {
    for (const char* name : {"1.html", "2.html", "x/3.html"})
        tree_.write(name, "plain\r\n");
    EXPECT_TRUE(run(settings()));
    EXPECT_EQ(sink_.range, std::make_pair(0, 3));
    EXPECT_EQ(sink_.values, (std::vector<int>{1, 2, 3}));
}

TEST_F(ReplacementRunTest, theRunsOwnScratchFilesArePassedOver) {
    std::string page = program_.write("page.dat", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    program_.write("dum.dat", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    auto list = settings("<!-- start -->\r\ncontent");
    list.extension = "dat";
    list.folderRows = {{program_.path() + "/", "含まない"}};
    EXPECT_TRUE(run(list));
    EXPECT_EQ(readBytes(program_.at("dam.dat")), "<!-- start -->\r\ncontent\r\n");
    EXPECT_EQ(readBytes(page), "<!-- start -->\r\n<!-- start -->\r\ncontent\r\n<!-- end -->\r\n");
    EXPECT_EQ(sink_.problemReports, 0);
}

// Both rows reach the page, one without sub-folders and one with them, so progress counts two
// files. The second visit replaces "new" by "new" and the bytes stay the same.
TEST_F(ReplacementRunTest, aFileCollectedTwiceIsRewrittenTwiceToTheSameLines) {
    std::string page = tree_.write("site/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    auto list = settings();
    list.folderRows = {{tree_.path() + "/site/", "含まない"}, {tree_.path() + "/site/", "含む"}};
    EXPECT_TRUE(run(list));
    EXPECT_EQ(sink_.range, std::make_pair(0, 2));
    EXPECT_EQ(readBytes(page), "<!-- start -->\r\nnew\r\n<!-- end -->\r\n");
}

/// Overlapping folder rows reach every page below "B/" twice and the others once. The content
/// holds the end code as a line, so each visit of a page grows it by one end line.
class PagesReachedTwice : public ReplacementRunTest, public testing::WithParamInterface<int> {
protected:
    static constexpr const char* kOld = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";

    // A visit replaces the lines up to the first end code and keeps that end code, while the
    // content brings one more. A page starts with one end line, has two after one visit and three
    // after two, hence the loop up to and including `visits`.
    static std::string afterVisits(int visits) {
        std::string page = "<!-- start -->\r\nnew\r\n";
        for (int end = 0; end <= visits; ++end)
            page += "<!-- end -->\r\n";
        return page;
    }

    /// Writes the pages; gives each with the number of visits the run makes to it.
    std::map<std::string, int> writeTree() {
        std::map<std::string, int> visits;
        const int pages = GetParam();
        for (int n = 0; n < pages; ++n) {
            // Rounding up puts the single page of the smallest tree into "B/", so that size also
            // has a page visited twice. With 50 pages, 25 go to "B/" and 25 to "A/".
            const bool inB = n < (pages + 1) / 2;
            // The remainder spreads the pages over at most nine sub-folders, and the full number
            // in the file name keeps the paths distinct.
            const std::string name = (inB ? "B/" : "A/") + std::to_string(n % 9) + "/p" + std::to_string(n) + ".html";
            visits[tree_.write(name, kOld)] = inB ? 2 : 1;
        }
        return visits;
    }

    // "B/" comes first, so its pages are met through their own row and then again through the row
    // for the whole tree.
    sorvane::ListSettings overlapping() const {
        auto list = settings("new\r\n<!-- end -->");
        list.folderRows = {{tree_.path() + "/B/", "含む"}, {tree_.path() + "/", "含む"}};
        return list;
    }
};

// The second visit has to start from what the first one wrote; working from the first content
// again would leave two end lines where three are expected. Undoing must go back past both visits.
TEST_P(PagesReachedTwice, haveBothVisitsAppliedInOrderWithNothingNamedAndAreUndoneToTheirFirstContent) {
    const auto visits = writeTree();
    auto started = history::HistoryRecorder::start(program_folder_, history::kRunOfList, "list", 20);
    auto& history = std::get<history::HistoryRecorder>(started);
    {
        // The inner block ends the run and lets go of the held folder before the history is
        // finished and the folder is held again for the undo.
        auto held = holdProgramFolder(program_folder_);
        sorvane::ReplacementRun run(store_, program_folder_, held, sink_, &history);
        EXPECT_TRUE(run.renewal(overlapping()));
    }
    history.finish();
    EXPECT_EQ(sink_.problemReports, 0) << (sink_.reportedProblems.empty() ? "" : sink_.reportedProblems[0].path);
    int pagesInB = 0;
    for (const auto& [path, count] : visits) {
        EXPECT_EQ(readBytes(path), afterVisits(count)) << path;
        pagesInB += count == 2 ? 1 : 0;
    }
    // Progress counts visits and not pages: 50 pages with 25 of them in "B/" make 75.
    EXPECT_EQ(sink_.range, std::make_pair(0, GetParam() + pagesInB));
    EXPECT_EQ(sink_.values.back(), GetParam() + pagesInB);

    auto held = holdProgramFolder(program_folder_);
    auto undone = history::undoRun(program_folder_, held, std::nullopt, 20);
    ASSERT_TRUE(std::holds_alternative<history::UndoOutcome>(undone));
    // The run's own second write to a page must not be taken for a change made by someone else
    // since the run.
    EXPECT_TRUE(std::get<history::UndoOutcome>(undone).changedSince.empty());
    EXPECT_TRUE(std::get<history::UndoOutcome>(undone).failed.empty());
    for (const auto& [path, count] : visits)
        EXPECT_EQ(readBytes(path), kOld) << path;
}

// The sizes run from one page, visited twice, to 2000 pages with 3000 visits.
INSTANTIATE_TEST_SUITE_P(TreeSizes, PagesReachedTwice, testing::Values(1, 50, 300, 2000));

// Filling the work table is all or nothing, and no page may be replaced before it has succeeded.
// The store's error leaves renewal() as an exception.
TEST_F(ReplacementRunTest, aStoreThatFailsWhileTheWorkTableIsFilledLeavesEveryPageAndKeepsNothing) {
    // The pages are read while the table is filled; the last row the table is given fails.
    std::map<std::string, std::string> before;
    for (int n = 0; n < 1500; ++n) {
        const std::string name = "d" + std::to_string(n / 100) + "/p" + std::to_string(n) + ".html";
        before[tree_.write(name, "<!-- start -->\r\nold " + std::to_string(n) + "\r\n<!-- end -->\r\n")] = "";
    }
    const std::string last = tree_.write("zz/last.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    before[last] = "";
    // The map was filled with empty strings as the pages were written; the bytes to compare with
    // are read back here, before the run.
    for (auto& [path, bytes] : before)
        bytes = readBytes(path);
    store_.Execute("INSERT INTO データ (名称) VALUES (?) ;", {"from the run before"});
    // The trigger refuses just the row for `last`, so the inserts before it go through and have to
    // be taken back. Being TEMP, it exists on this connection alone, which works because the run
    // uses store_ itself.
    store_.Execute("CREATE TEMP TRIGGER failing BEFORE INSERT ON データ WHEN NEW.名称 = '" + last +
                   "' BEGIN SELECT RAISE(ABORT, 'the disk failed'); END;");
    auto started = history::HistoryRecorder::start(program_folder_, history::kRunOfList, "list", 20);
    auto& history = std::get<history::HistoryRecorder>(started);
    {
        auto held = holdProgramFolder(program_folder_);
        sorvane::ReplacementRun run(store_, program_folder_, held, sink_, &history);
        EXPECT_THROW(run.renewal(settings()), store::StoreError);
    }
    // The path is copied now because the folder is looked at twice: before finish(), when it must
    // hold three entries, and after it, when it must be gone.
    const std::string runFolder = history.folder();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(runFolder), {}), 3)
        << "the run's header, records and mark only: no old content kept";
    history.finish();
    for (const auto& [path, bytes] : before)
        EXPECT_EQ(readBytes(path), bytes) << path;
    EXPECT_FALSE(std::filesystem::exists(runFolder)) << "a run that changed nothing records nothing";
    // The old row is back although a run empties the table first, so the emptying is undone
    // together with the inserts.
    auto& rows = store_.OpenRecordset("SELECT 名称 FROM データ ;");
    ASSERT_FALSE(rows.Eof());
    EXPECT_EQ(rows.text(0), "from the run before") << "the table as it was";
}

// The 20000 lines come to 228890 bytes, so the block begins far into the file and as much follows
// it. b.html is there so that the big page is not the last file, which takes another way.
TEST_F(ReplacementRunTest, aFileLargerThanOneReadIsRewrittenWhole) {
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    std::string big = tree_.write("a.html", lines + "<!-- start -->\r\nold\r\n<!-- end -->\r\n" + lines);
    tree_.write("b.html", "last file\r\n");
    EXPECT_TRUE(run(settings()));
    EXPECT_EQ(readBytes(big), lines + "<!-- start -->\r\nnew\r\n<!-- end -->\r\n" + lines);
}

// The content is given with CRLF and must take on the LF of the page, both in a page longer than
// one read and in the last page, which goes through dum.dat. The last page had no line end after
// its end code and gains one. dam.dat keeps CRLF, so the conversion is made for the page and not
// in the stored content.
TEST_F(ReplacementRunTest, lfPagesAreUpdatedWithLfAlsoPastTheFirstReadAndThroughTheCopyScratchFile) {
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    std::string big = tree_.write("a.html", lines + "<!-- start -->\nold\n<!-- end -->\n" + lines);
    std::string last = tree_.write("b.html", "<!-- start -->\nold\n<!-- end -->");
    EXPECT_TRUE(run(settings("n1\r\nn2")));
    EXPECT_EQ(readBytes(big), lines + "<!-- start -->\nn1\nn2\n<!-- end -->\n" + lines);
    EXPECT_EQ(readBytes(last), "<!-- start -->\nn1\nn2\n<!-- end -->\n");
    EXPECT_EQ(readBytes(program_.at("dum.dat")), readBytes(last));
    EXPECT_EQ(readBytes(program_.at("dam.dat")), "n1\r\nn2\r\n");
    EXPECT_EQ(sink_.problemReports, 0);
}

// a.html ends right in its start code, so its last line opens a block that is never closed: it is
// named and keeps its bytes. In b.html the lone LF between "last" and "line" survives, and the
// unfinished last line appears once, with CRLF added.
TEST_F(ReplacementRunTest, aLastLineWithoutItsLineEndIsReadOnceAlsoWhenReadAgain) {
    // Files with a block are looked through, then read again from the start to be rewritten.
    std::string endsInStart = tree_.write("a.html", "a\r\n<!-- start -->");
    std::string endsInBlock = tree_.write("b.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\nlast\nline");
    tree_.write("z.html", "the last file goes another way\r\n");
    EXPECT_TRUE(run(settings()));
    EXPECT_EQ(readBytes(endsInStart), "a\r\n<!-- start -->");
    EXPECT_EQ(readBytes(endsInBlock), "<!-- start -->\r\nnew\r\n<!-- end -->\r\nlast\nline\r\n");
    ASSERT_EQ(sink_.reportedProblems.size(), 1u);
    EXPECT_EQ(sink_.reportedProblems[0].path, endsInStart);
}

// b.html comes last and has no block. Its copy in dum.dat has the lone CR turned into CRLF and a
// line end added, while the page itself keeps its bytes.
TEST_F(ReplacementRunTest, theCopyScratchFileHoldsTheLastFileHandled) {
    tree_.write("a.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    tree_.write("b.html", "only\rthis");
    EXPECT_TRUE(run(settings()));
    EXPECT_EQ(readBytes(program_.at("dum.dat")), "only\r\nthis\r\n");
    EXPECT_EQ(readBytes(tree_.at("b.html")), "only\rthis");
}

// Root is not held back by permission bits, so the run is made as an ordinary user who is given
// the folders first. Mode 0 stops the reading; mode 0444 allows the reading but must end in
// FileNotReplaced with EACCES.
TEST_F(ReplacementRunTest, filesThatCannotBeReadOrReplacedAreNamedAndTheOthersUpdated) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    const std::string block = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";
    std::string unreadable = tree_.write("a/unreadable.html", block);
    std::string readOnly = tree_.write("b/readonly.html", block);
    std::string good = tree_.write("c/good.html", block);
    giveToNobody(program_.path());
    giveToNobody(tree_.path());
    chmod(unreadable.c_str(), 0);
    chmod(readOnly.c_str(), 0444);
    int result = runAsNobody(settings(), [&](bool renewed, const RecordingRunSink& sink) {
        const auto& problems = sink.reportedProblems;
        // The size is checked before the elements are used, so a shorter list gives false instead
        // of an access past its end.
        return renewed && problems.size() == 2 && problems[0].path == unreadable &&
               problems[0].kind == sorvane::FileProblem::Kind::FileUnreadable && problems[1].path == readOnly &&
               problems[1].kind == sorvane::FileProblem::Kind::FileNotReplaced && problems[1].error == EACCES;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readBytes(readOnly), block);
    chmod(unreadable.c_str(), 0600);
    EXPECT_EQ(readBytes(unreadable), block);
    EXPECT_EQ(readBytes(good), "<!-- start -->\r\nnew\r\n<!-- end -->\r\n");
}

/// Sets `path`'s access time to before its modification time, where a read on a file system that
/// keeps access times (relatime too) moves it; gives the time set.
timespec readLongAgo(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    // With relatime, a read moves an access time that is not later than the modification time. A
    // page modified at second 5000 gets access second 4000, so the next read shows. UTIME_OMIT
    // leaves the modification time alone.
    const timespec times[2] = {{status.st_mtim.tv_sec - 1000, 0}, {0, UTIME_OMIT}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return times[0];
}

// Whole seconds are enough here, as a read would move the time by about 1000 seconds or more.
long accessSecondOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_atim.tv_sec;
}

// Looking through a page that is already up to date must leave no trace in its access time.
TEST_F(ReplacementRunTest, pagesLeftAloneKeepTheirAccessTime) {
    // The probe shows whether a plain read moves the access time here at all; without that, the
    // test would pass without proving anything.
    std::string probe = tree_.write("probe.txt", "a read moves my access time");
    const long probeSet = readLongAgo(probe).tv_sec;
    (void)readBytes(probe);
    if (accessSecondOf(probe) == probeSet)
        GTEST_SKIP() << "the file system under the test's folder keeps no access times";
    std::string upToDate = tree_.write("a/page.html", "<!-- start -->\r\nnew\r\n<!-- end -->\r\n");
    std::string changed = tree_.write("b/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    const long set = readLongAgo(upToDate).tv_sec;
    EXPECT_TRUE(run(settings()));
    EXPECT_EQ(accessSecondOf(upToDate), set);
    EXPECT_EQ(readBytes(changed), "<!-- start -->\r\nnew\r\n<!-- end -->\r\n");
}

// The work table already holds the pages of the run before, so a second run writes nothing to the
// store either.
TEST_F(ReplacementRunTest, aSecondRunOverTheSamePagesLeavesTheStoreFileAsItWas) {
    tree_.write("a/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    tree_.write("b/page.html", "<!-- start -->\r\nnew\r\n<!-- end -->\r\n");
    EXPECT_TRUE(run(settings()));
    const std::string storeFile = program_folder_.file(files::kStoreFileName);
    // The first run has filled the table and updated a/page.html, so the second finds the same
    // pages, all up to date.
    const std::string before = readBytes(storeFile);
    EXPECT_TRUE(run(settings()));
    EXPECT_EQ(readBytes(storeFile), before);
    // A new page changes the set of paths, and the store file must differ now. This shows that
    // comparing the bytes does notice a write.
    tree_.write("c/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    EXPECT_TRUE(run(settings()));
    EXPECT_NE(readBytes(storeFile), before);
}

// On Linux only a file's owner or a privileged user may ask for a read that leaves the access time
// alone. Where that is refused, the page must still be read in the ordinary way and not be
// reported as unreadable.
TEST_F(ReplacementRunTest, aPageOfAnotherOwnerIsReadAsBefore) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    std::string others = tree_.write("a/page.html", "<!-- start -->\r\nnew\r\n<!-- end -->\r\n");
    std::string own = tree_.write("b/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    giveToNobody(program_.path());
    giveToNobody(tree_.path());
    // Root's and readable by all: the ordinary user reads it without keeping its access time.
    ASSERT_EQ(lchown(others.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(others.c_str(), 0644), 0);
    int result = runAsNobody(settings(), [](bool renewed, const RecordingRunSink& sink) {
        return renewed && sink.reportedProblems.empty();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readBytes(own), "<!-- start -->\r\nnew\r\n<!-- end -->\r\n");
}

// The wave dash and minus sign typed on Linux are other Unicode characters than those Windows
// gives for the same Shift_JIS bytes. The codes must still match 81 60 in the page, and the
// content must be written as 81 60 and 81 7C instead of being reported as characters the encoding
// cannot hold.
TEST_F(ReplacementRunTest, codesAndContentTypedOnLinuxAreTheSameJisCharacters) {
    // 〜 and − as Linux input gives them; the page holds ～ (81 60) as Windows wrote it.
    std::string page = tree_.write("page.html", "\x81\x60 start\r\nold\r\n\x81\x60 end\r\n");
    auto list = settings("10〜12 −5");
    list.startCode = "〜 start";
    list.endCode = "〜 end";
    EXPECT_TRUE(run(list));
    // The literal is split after \x60 and \x7c because a hex escape takes in all hex digits that
    // follow: joined up, "\x60" and "12" would be read as one escape.
    EXPECT_EQ(readBytes(page), "\x81\x60 start\r\n10\x81\x60"
                               "12 \x81\x7c"
                               "5\r\n\x81\x60 end\r\n");
    EXPECT_EQ(sink_.problemReports, 0);
}

} // namespace
