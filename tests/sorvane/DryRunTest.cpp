/*
 * Checks that a look at a run tells the truth: the diff it writes, applied to the old bytes, has
 * to give the very bytes the real run then leaves. The fixture's look() goes through RunPreview
 * and keeps its result for the test, and run() carries out the replacement on the same tree and
 * store. Tests that compare the two look first and run second, because the run changes the pages
 * that the look must leave alone. Other tests compare page order, counts, reported problems and
 * the work table, or the state of the files before and after a look.
 */
#include "BlockCases.h"
#include "ListRunFixture.h"
#include "RecordingRunSink.h"
#include "UnifiedDiffApplying.h"

#include "support/HeldFolder.h"
#include "support/TempFolder.h"

#include "sorvane/ReplacementRun.h"
#include "sorvane/RunPreview.h"
#include "sorvane/UnifiedDiff.h"

#include "files/TemporaryNames.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

using namespace testing_support;

namespace {

class DryRunTest : public ListRunFixture {
protected:
    /// The diffs of a look at the run of `list`.
    std::string look(const sorvane::ListSettings& list) {
        std::ostringstream diffs;
        // Each look builds a new preview, so looked_, summary_ and unterminated_ describe the
        // latest look only, while sink_ is one sink for all looks of a test.
        sorvane::RunPreview preview(store_, program_folder_, sink_);
        looked_ =
            preview.look(list, [&](const sorvane::RewrittenPage& page) { sorvane::writeUnifiedDiff(diffs, page); });
        summary_ = preview.summary();
        unterminated_ = preview.unterminatedPages();
        return diffs.str();
    }

    void run(const sorvane::ListSettings& list) {
        // A sink of its own keeps what the run reports out of sink_, which the tests read for what
        // the look reported.
        RecordingRunSink sink;
        EXPECT_TRUE(runList(list, sink));
    }

    std::vector<std::string> workTable() {
        std::vector<std::string> rows;
        // The rows come in the order the store gives them; tests take that order as the order in
        // which the run visits its pages.
        auto& cursor = store_.OpenRecordset("SELECT 名称 FROM データ ;");
        for (; !cursor.Eof(); cursor.MoveNext())
            rows.push_back(cursor.text(0));
        return rows;
    }

    RecordingRunSink sink_;
    bool looked_ = false;
    sorvane::PreviewSummary summary_;
    std::vector<std::string> unterminated_;
};

class DiffOfADryRun : public DryRunTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(DiffOfADryRun, isTheChangeThatTheRunThenMakes) {
    const std::string page = tree_.write("page.html", GetParam().before);
    auto list = settings(GetParam().content);
    list.startCode = "S";
    list.endCode = GetParam().endCode;
    const std::string diff = look(list);
    EXPECT_TRUE(looked_);
    EXPECT_EQ(readBytes(page), GetParam().before);
    // The diff is applied to the old bytes held in memory, before the run overwrites the file, so
    // the two results compared below are reached in separate ways.
    const std::string claimed = applyUnifiedDiff(GetParam().before, diff);
    run(list);
    // Compared with == inside EXPECT_TRUE, so that a failure prints the diff and not both pages as
    // well; in the case with long lines each page is over half a megabyte.
    EXPECT_TRUE(claimed == readBytes(page)) << "the diff:\n" << diff;
    // The diff has to be empty just when the case expects an unchanged page, as with the
    // unterminated block.
    EXPECT_EQ(diff.empty(), GetParam().before == GetParam().after) << diff;
    EXPECT_EQ(summary_.changedPages, diff.empty() ? 0U : 1U);
}

INSTANTIATE_TEST_SUITE_P(RunCases, DiffOfADryRun, blockCases(), [](const auto& info) { return info.param.name; });

// One line of 300 KiB. Its case puts it before, inside and after the block, so that it is both
// kept and removed.
const std::string kLongLine(300 * 1024, 'x');

// The rewritten pages end their lines with CR LF, also where the old page had only CR. In a page
// with CR LF a lone LF belongs to its line: "a\nb" stays as it is, and the last "z\n" is a line
// without an end, so it becomes "z\n\r\n". An unterminated block leaves the page without even that
// last line end.
INSTANTIATE_TEST_SUITE_P(
    PageShapes, DiffOfADryRun,
    testing::Values(
        BlockCase{"crOnlyPage", "a\rS\rold\rE\rz\r", "new", "a\r\nS\r\nnew\r\nE\r\nz\r\n"},
        BlockCase{"loneLfsInsideCrLfLines", "a\nb\r\nS\r\nold\nx\r\nE\r\nz\n", "c", "a\nb\r\nS\r\nc\r\nE\r\nz\n\r\n"},
        BlockCase{"bytesNotCodePage932InAndAroundTheBlock", "\x85\x41\xa0\r\nS\r\n\xfd\xfe\r\nE\r\n\x81\x7f", "c",
                  "\x85\x41\xa0\r\nS\r\nc\r\nE\r\n\x81\x7f\r\n"},
        BlockCase{"unterminatedBlock", "a\r\nS\r\nno end\r\n", "c", "a\r\nS\r\nno end\r\n"},
        BlockCase{"longLinesAroundTheBlock", kLongLine + "\r\nS\r\n" + kLongLine + "\r\nE\r\n" + kLongLine, "c",
                  kLongLine + "\r\nS\r\nc\r\nE\r\n" + kLongLine + "\r\n"},
        BlockCase{
            "repeatedLinesAroundManyBlocks",
            "<p>\r\nS\r\n<p>\r\nE\r\n<p>\r\nS\r\nE\r\n<p>\r\n<p>\r\n<p>\r\n<p>\r\n<p>\r\n<p>\r\n<p>\r\nS\r\n<p>\r\nE",
            "<p>\r\n<p>",
            "<p>\r\nS\r\n<p>\r\n<p>\r\nE\r\n<p>\r\nS\r\n<p>\r\n<p>\r\nE\r\n<p>\r\n<p>\r\n<p>\r\n<p>\r\n<p>\r\n<p>\r\n"
            "<p>\r\nS\r\n<p>\r\n<p>\r\nE\r\n"}),
    [](const auto& info) { return info.param.name; });

// The page is given in its raw bytes, the hunks as the readable UTF-8 text that the diff has to
// show for them.
struct ShownDiff {
    std::string name;
    std::string page;
    std::string hunks; ///< the diff after its two lines of names
};

void PrintTo(const ShownDiff& c, std::ostream* os) {
    *os << c.name;
}

class DiffLines : public DryRunTest, public testing::WithParamInterface<ShownDiff> {};

TEST_P(DiffLines, showWhatChangesReadablyAndEveryByte) {
    const std::string page = tree_.write("page.html", GetParam().page);
    auto list = settings("新");
    list.startCode = "S";
    list.endCode = "E";
    EXPECT_EQ(look(list), "--- " + page + "\n+++ " + page + "\n" + GetParam().hunks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiffLines,
    testing::Values(ShownDiff{"contextOfThreeLinesAndLineEndsNotShownWhereTheyStay",
                              "1\r\n2\r\n3\r\n4\r\nS\r\n\x8c\xc3\r\nE\r\n5\r\n",
                              "@@ -3,6 +3,6 @@\n 3\n 4\n S\n-古\n+新\n E\n 5\n"},
                    ShownDiff{"crLineEndsAreShownOnEveryLineWhereTheyBecomeCrLf", "a\rS\rE\r",
                              "@@ -1,3 +1,4 @@\n-a␍\n-S␍\n-E␍\n+a␍␊\n+S␍␊\n+新␍␊\n+E␍␊\n"},
                    ShownDiff{"aLoneLfAndForeignBytesAndControlsAreShown", "S\r\nx\ny\xff\x1b[0m\r\nE",
                              "@@ -1,3 +1,3 @@\n S\n-x␊y\\xFF\\x1B[0m\n-E\n\\ No newline at end of file\n+新\n+E\n"},
                    ShownDiff{"lfPagesShowNoLineEnds", "S\nold\nE\n", "@@ -1,3 +1,3 @@\n S\n-old\n+新\n E\n"},
                    ShownDiff{"farApartChangesMakeTwoHunks",
                              "S\r\nx\r\nE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\nS\r\ny\r\nE\r\n",
                              "@@ -1,5 +1,5 @@\n S\n-x\n+新\n E\n 1\n 2\n@@ -9,5 +9,5 @@\n 6\n 7\n S\n-y\n+新\n E\n"}),
    [](const auto& info) { return info.param.name; });

/// Every file under `folder` (the store's own files left out) with its bytes and times.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        // The name is looked for anywhere in the path, so that files with longer names built on it
        // are left out as well. The look fills the work table, so the store's bytes may change.
        if (path.find("data.mdb") != std::string::npos)
            continue;
        struct stat status {};
        // lstat describes a link itself, where stat would describe the file it leads to.
        EXPECT_EQ(lstat(path.c_str(), &status), 0);
        // The inode number and the time down to nanoseconds give away a file that was replaced or
        // rewritten with the same bytes, which comparing contents alone would miss.
        std::string state = std::to_string(status.st_mode) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
                            std::to_string(status.st_mtim.tv_nsec) + " " + std::to_string(status.st_ino);
        // is_regular_file() follows links, so links have to be ruled out separately to keep their
        // targets from being read.
        if (entry.is_regular_file() && !entry.is_symlink())
            state += " " + readBytes(path);
        files[path] = state;
    }
    return files;
}

TEST_F(DryRunTest, leavesEveryPageScratchFileAndLeftoverAsItWasAndTheWorkTableAsTheRunWould) {
    tree_.write("a.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    // The second block is empty and would be filled. With the single block of a.html this makes
    // the three blocks on two changed pages counted below.
    tree_.write("sub/b.html", "x\r<!-- start -->\rold\r<!-- end -->\r<!-- start -->\r<!-- end -->\r");
    tree_.write("sub/unterminated.html", "<!-- start -->\r\nold\r\n");
    tree_.write("sub/plain.html", "no block\r\n");
    // The name comes from the program's own maker of temporary names, so the file looks like one
    // that a run may clear away; a look has to leave it.
    tree_.write(files::TemporaryNames(program_folder_).next(), "a leftover of a run that was killed\r\n");
    program_.write("dam.dat", "content of an earlier run\r\n");
    program_.write("dum.dat", "copy of an earlier run\r\n");
    const auto programBefore = filesUnder(program_.path());
    const auto treeBefore = filesUnder(tree_.path());
    // If the look kept this row and the run then cleared it, the two readings of the work table at
    // the end would differ.
    store_.Execute("INSERT INTO データ (名称) VALUES (?) ;", {"row of an earlier run"});

    look(settings());
    EXPECT_TRUE(looked_);
    EXPECT_EQ(filesUnder(program_.path()), programBefore);
    EXPECT_EQ(filesUnder(tree_.path()), treeBefore);
    EXPECT_EQ(summary_.changedPages, 2U);
    EXPECT_EQ(summary_.blocks, 3U);
    EXPECT_EQ(summary_.unterminatedPages, 1U);
    EXPECT_EQ(unterminated_, std::vector<std::string>{tree_.at("sub/unterminated.html")});
    // Read before the run, which fills the same table again.
    const auto looked = workTable();
    run(settings());
    EXPECT_EQ(looked, workTable());
}

TEST_F(DryRunTest, refusesAsTheRunWouldWithoutWritingTheContentScratchFile) {
    tree_.write("a.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    auto noCodes = settings();
    noCodes.endCode.clear();
    look(noCodes);
    EXPECT_FALSE(looked_);
    auto nothingFound = settings();
    // No page has this extension, so the list of pages comes out empty although the settings are
    // complete.
    nothingFound.extension = "none";
    look(nothingFound);
    EXPECT_FALSE(looked_);
    EXPECT_EQ(sink_.messages.back().text, "更新対象ファイルがありません");
    // Neither refusal may get as far as writing the content to dam.dat or a page to the work
    // table.
    EXPECT_FALSE(exists(program_.at("dam.dat")));
    EXPECT_TRUE(workTable().empty());
}

TEST_F(DryRunTest, pagesThatCannotBeReadAreCountedAndNamedAsTheRunNamesThem) {
    const std::string page = tree_.write("a.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    // The link bears the list's extension, so it is collected like a page and refused only when
    // its turn to be read comes.
    ASSERT_EQ(symlink(page.c_str(), tree_.at("link.html").c_str()), 0);
    look(settings());
    EXPECT_EQ(summary_.changedPages, 1U);
    EXPECT_EQ(summary_.unreadPages, 1U);
    ASSERT_EQ(sink_.reportedProblems.size(), 1U);
    EXPECT_EQ(sink_.reportedProblems[0].kind, sorvane::FileProblem::Kind::LinkNotFollowed);
    // The progress ends at 2 because a page that could not be read counts as handled too.
    EXPECT_EQ(sink_.values.back(), 2);
}

TEST_F(DryRunTest, aPageOfVeryManyLinesShowsAsReplacedWholeAndStillIsTheRunsChange) {
    std::string lines;
    // With the three lines of the block this makes 600003 lines, before and after alike, since one
    // line of content replaces one old line.
    for (int i = 0; i < 600'000; ++i)
        lines += "l\r\n";
    const std::string before = lines + "<!-- start -->\r\nold\r\n<!-- end -->\r\n";
    const std::string page = tree_.write("page.html", before);
    const std::string diff = look(settings());
    EXPECT_EQ(diff.find("@@"), diff.rfind("@@ -1,600003 +1,600003 @@"));
    const std::string claimed = applyUnifiedDiff(before, diff);
    run(settings());
    EXPECT_TRUE(claimed == readBytes(page));
}

TEST_F(DryRunTest, manyPagesAreShownCountedAndNamedInTheRunsOrder) {
    // Enough pages that each reading thread takes many turns, every kind of page among them.
    std::set<std::string> changing;
    for (int folder = 0; folder < 7; ++folder)
        std::filesystem::create_directory(tree_.at(std::to_string(folder)));
    for (int n = 0; n < 600; ++n) {
        const std::string name = std::to_string(n % 7) + "/p" + std::to_string(n) + ".html";
        // Each of the five kinds gets 120 of the 600 pages. Pages without a block appear in none
        // of the four counts checked below, only in the progress value of 600. As 5 and 7 have no
        // common factor, each folder holds pages of every kind.
        switch (n % 5) {
        case 0:
            changing.insert(tree_.write(name, "<!-- start -->\r\nold\r\n<!-- end -->\r\n"));
            break;
        case 1:
            tree_.write(name, "no block\r\n");
            break;
        case 2:
            tree_.write(name, "<!-- start -->\r\nold\r\n");
            break;
        case 3:
            tree_.write(name, "<!-- start -->\r\nnew\r\n<!-- end -->\r\n");
            break;
        default:
            // Page 0 was written in the first round, so the link leads to a real page and is
            // refused for being a link, not for leading nowhere.
            ASSERT_EQ(symlink(tree_.at("0/p0.html").c_str(), tree_.at(name).c_str()), 0);
        }
    }
    std::vector<std::string> shown;
    sorvane::RunPreview preview(store_, program_folder_, sink_);
    ASSERT_TRUE(preview.look(settings(), [&](const sorvane::RewrittenPage& page) { shown.push_back(page.path()); }));
    std::vector<std::string> inRunOrder;
    // The work table holds every collected page; keeping those known to change leaves the order in
    // which they should have been shown.
    for (const std::string& page : workTable()) {
        if (changing.contains(page))
            inRunOrder.push_back(page);
    }
    EXPECT_EQ(shown, inRunOrder);
    EXPECT_EQ(preview.summary().changedPages, 120U);
    EXPECT_EQ(preview.summary().upToDatePages, 120U);
    EXPECT_EQ(preview.summary().unterminatedPages, 120U);
    EXPECT_EQ(preview.summary().unreadPages, 120U);
    EXPECT_EQ(sink_.values.back(), 600);

    RecordingRunSink ran;
    ASSERT_TRUE(runList(settings(), ran));
    // Only the kind and the path are compared, in order, and not what else a problem carries.
    auto named = [](const std::vector<sorvane::FileProblem>& problems) {
        std::vector<std::pair<sorvane::FileProblem::Kind, std::string>> kindsAndPaths;
        for (const auto& problem : problems)
            kindsAndPaths.emplace_back(problem.kind, problem.path);
        return kindsAndPaths;
    };
    EXPECT_EQ(named(sink_.reportedProblems), named(ran.reportedProblems));
}

/// Overlapping folder rows reach every page below "B/" twice and the others once; the content
/// holds the end code as a line, so that the second visit of a page changes it again.
class PagesReachedTwiceInADryRun : public DryRunTest, public testing::WithParamInterface<int> {};

TEST_P(PagesReachedTwiceInADryRun, areShownOnceEachAsTheRunThenLeavesThem) {
    const int pages = GetParam();
    // The first half, rounded up, goes below "B/" and is reached twice. Of 50 pages, 25 lie there;
    // a single page lies there too, which the last check relies on.
    for (int n = 0; n < pages; ++n)
        tree_.write((n < (pages + 1) / 2 ? "B/" : "A/") + std::to_string(n % 9) + "/p" + std::to_string(n) + ".html",
                    "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    auto list = settings("new\r\n<!-- end -->");
    list.folderRows = {{tree_.path() + "/B/", "含む"}, {tree_.path() + "/", "含む"}};
    std::map<std::string, std::string> shown;
    std::size_t shownTimes = 0;
    sorvane::RunPreview preview(store_, program_folder_, sink_);
    ASSERT_TRUE(preview.look(list, [&](const sorvane::RewrittenPage& page) {
        shown[page.path()] = std::string(page.after());
        // The map would hide a page shown twice, as the second would replace the first, so the
        // calls are counted apart.
        ++shownTimes;
    }));
    EXPECT_EQ(shownTimes, static_cast<std::size_t>(pages));
    EXPECT_EQ(preview.summary().changedPages, static_cast<std::size_t>(pages));
    EXPECT_EQ(sink_.problemReports, 0);

    run(list);
    const auto after = contentsBelow(tree_.path());
    EXPECT_EQ(after.size(), shown.size());
    for (const auto& [path, bytes] : after)
        EXPECT_TRUE(shown.contains(path) && shown.at(path) == bytes) << path << "\n" << bytes;
    const std::string twice = tree_.at("B/0/p0.html");
    // The first visit puts "new" and an end code in front of the old end code, giving two. The
    // second ends the block at the first of them, replaces "new" by both lines again and so leaves
    // three.
    EXPECT_EQ(shown.at(twice), "<!-- start -->\r\nnew\r\n<!-- end -->\r\n<!-- end -->\r\n<!-- end -->\r\n");
}

INSTANTIATE_TEST_SUITE_P(TreeSizes, PagesReachedTwiceInADryRun, testing::Values(1, 50, 300, 2000));

TEST_F(DryRunTest, aPageLeftAtEveryVisitIsNamedOnceAndOneLeftAtItsSecondVisitShowsItsFirst) {
    const std::string unterminated = tree_.write("site/a.html", "<!-- start -->\r\nold\r\n");
    // With the same start and end code and the code as the content, the first visit leaves three
    // code lines, and the second finds the third opening a block without an end.
    const std::string page = tree_.write("site/b.html", "<!-- start -->\r\nold\r\n<!-- start -->\r\n");
    auto list = settings("<!-- start -->");
    list.endCode = list.startCode;
    // Both rows name the same folder, so that its two pages are each visited twice.
    list.folderRows = {{tree_.path() + "/site/", "含まない"}, {tree_.path() + "/site/", "含む"}};
    std::map<std::string, std::string> shown;
    sorvane::RunPreview preview(store_, program_folder_, sink_);
    ASSERT_TRUE(preview.look(list, [&](const sorvane::RewrittenPage& p) { shown[p.path()] = std::string(p.after()); }));
    // Four visits give two problems: a.html is unterminated at both of its visits but named once,
    // and b.html only becomes so at its second.
    ASSERT_EQ(sink_.reportedProblems.size(), 2U);
    EXPECT_EQ(sink_.reportedProblems[0].path, unterminated);
    EXPECT_EQ(sink_.reportedProblems[1].path, page);
    EXPECT_EQ(sink_.reportedProblems[1].kind, sorvane::FileProblem::Kind::Unterminated);
    EXPECT_EQ(preview.summary().unterminatedPages, 2U);
    run(list);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[page], "<!-- start -->\r\n<!-- start -->\r\n<!-- start -->\r\n");
    // The run also stops at the result of the first visit, since an unterminated block leaves the
    // page as it is.
    EXPECT_EQ(readBytes(page), shown[page]);
}

} // namespace
