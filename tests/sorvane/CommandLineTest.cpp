/*
 * Drives the command line inside the test process: a test writes pages and a content file into
 * temporary folders, stores lists and batches in the program folder's store, runs a command, and
 * checks its exit status, its two output streams and the bytes left on disk. The store and the
 * pages last from one command to the next within a test, so later commands see what earlier ones
 * did. Much of it fixes what must not happen, such as a refused run or a dry run changing a page.
 */
#include "StoredList.h"

#include "support/TempFolder.h"

#include "sorvane/CommandLine.h"

#include "store/Store.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testing_support;

namespace {

// Each test gets fresh folders. The store lies in one and the pages in the other, so program files
// are never among the pages of a list.
class CommandLineTest : public testing::Test {
protected:
    // Needs `program_` to be declared before `program_folder_`, as members are built in that order
    // and the path is read here.
    CommandLineTest() : program_folder_(program_.path()) {}

    // Clears both streams before the run, so that the exact comparisons below see one command's
    // output and not the sum of several.
    int command(const std::vector<std::string>& arguments) {
        out_.str("");
        err_.str("");
        return sorvane::runCommandLine(arguments, program_folder_, out_, err_);
    }

    /// Stores a list named `name` over the tree's folder `folder` (made when missing).
    void storeList(const std::string& name, const std::string& folder, const std::optional<std::string>& content) {
        ::storeList(program_folder_, name, {tree_.folder(folder)}, content);
    }

    TempFolder program_;
    TempFolder tree_;
    files::ProgramFolder program_folder_;
    std::ostringstream out_, err_;
};

// The quote, the semicolon and the two dashes would end or cut an SQL statement if the name were
// pasted into its text, so this passes only when the name is handled as a value.
TEST_F(CommandLineTest, runsAStoredListWhoseNameAndFolderHoldQuotes) {
    // Mixes the line ends on purpose: CR LF, a lone LF, a lone CR, and no break after the last
    // line.
    std::string content = program_.write("content.txt", "a\r\n\x93\xfa\x96\x7b\nz\rb");
    std::string page = tree_.write("it's here/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    storeList("o'neil's; list --", "it's here", content);
    EXPECT_EQ(command({"--run-list", "o'neil's; list --"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(out_.str(), "更新終了！！\n");
    // The content box holds each line of the file followed by a CR, so a last empty line follows;
    // the run then cuts the box's text at the lone LF too.
    EXPECT_EQ(readBytes(page), "<!-- start -->\r\na\r\n\x93\xfa\x96\x7b\r\nz\r\nb\r\n\r\n<!-- end -->\r\n");
}

TEST_F(CommandLineTest, aRunEndsWithItsCountsOnTheErrorStream) {
    tree_.write("site/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    tree_.write("site/plain.html", "no block\r\n");
    tree_.write("site/open.html", "<!-- start -->\r\nno end\r\n");
    storeList("list", "site", std::nullopt);
    // The three pages take three ways: page.html is updated, plain.html has no block, and
    // open.html is named because its end code is missing. That last one makes the status
    // incomplete.
    EXPECT_EQ(command({"--run-list", "list"}), sorvane::kExitIncomplete);
    EXPECT_EQ(out_.str(), "更新終了！！\n");
    const std::string err = err_.str();
    // Only the end is compared, since the message that names open.html comes before the counts.
    EXPECT_TRUE(err.ends_with("\n1 page updated, 1 already up to date or without a block, 1 named (not updated)\n"))
        << err;

    // Run again over pages that hold no block any more: nothing updated, and it says so.
    tree_.write("site/page.html", "no block now\r\n");
    // With its block gone, page.html now counts with plain.html, which makes 2. open.html is still
    // unterminated, so the status stays incomplete even though nothing was there to update.
    EXPECT_EQ(command({"--run-list", "list"}), sorvane::kExitIncomplete);
    EXPECT_TRUE(
        err_.str().ends_with("\nno page updated: 2 already up to date or without a block, 1 named (not updated)\n"))
        << err_.str();
}

TEST_F(CommandLineTest, aMissingContentFileIsNamedAndItsListWritesNothing) {
    const std::string old = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";
    std::string page = tree_.write("site/page.html", old);
    std::string other = tree_.write("other/page.html", old);
    // This list works and has content of its own. It is the one that goes first in the batch
    // further down.
    storeList("with content", "other", program_.write("content.txt", "theirs\r\n"));
    storeList("list", "site", program_.at("gone.txt"));
    EXPECT_EQ(command({"--run-list", "list"}), sorvane::kExitRefused);
    EXPECT_EQ(err_.str(), "nothing was changed: the list's content file " + program_.at("gone.txt") + " is missing\n");
    EXPECT_EQ(readBytes(page), old);

    // In a batch the list before must not lend it its content either.
    auto opened = store::Store::open(program_folder_);
    auto& store = std::get<store::Store>(opened);
    // A batch is one row in the first table, and its member lists are rows in the second that
    // carry the batch's name.
    store.Execute("INSERT INTO 一括 (名称,フラグ) VALUES('both','html') ;");
    store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES('both','with content') ;");
    store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES('both','list') ;");
    // One refused member is enough to make the whole batch end as refused, although the member
    // before it did its work.
    EXPECT_EQ(command({"--run-batch", "both"}), sorvane::kExitRefused);
    EXPECT_EQ(readBytes(page), old);
    // Shows that the first list really ran. Without this check the page above could be unchanged
    // merely because the batch stopped at once.
    EXPECT_NE(readBytes(other), old);
}

TEST_F(CommandLineTest, exitStatusesTellWhatHappened) {
    tree_.write("site/page.html", "<!-- start -->\r\nno end\r\n");
    storeList("unterminated", "site", std::nullopt);
    // The folder is made but holds no page, which is a refusal and not a success with nothing to
    // do.
    storeList("empty", "nothing here", std::nullopt);
    EXPECT_EQ(command({"--run-list", "unterminated"}), sorvane::kExitIncomplete);
    EXPECT_NE(err_.str().find(tree_.at("site/page.html")), std::string::npos);
    EXPECT_EQ(command({"--run-list", "empty"}), sorvane::kExitRefused);
    EXPECT_EQ(out_.str(), "更新対象ファイルがありません\n");
    // A name that is not in the store is a usage error, and the message repeats the name. The same
    // holds for batches.
    EXPECT_EQ(command({"--run-list", "no such list"}), sorvane::kExitUsage);
    EXPECT_NE(err_.str().find("no such list"), std::string::npos);
    EXPECT_EQ(command({"--run-batch", "no such batch"}), sorvane::kExitUsage);
    EXPECT_NE(err_.str().find("no such batch"), std::string::npos);
    EXPECT_EQ(command({"--run-list"}), sorvane::kExitUsage);
    EXPECT_EQ(command({"--frobnicate"}), sorvane::kExitUsage);
    EXPECT_EQ(command({"--help"}), sorvane::kExitDone);
    EXPECT_NE(out_.str().find("--run-list NAME"), std::string::npos);
}

TEST_F(CommandLineTest, aBatchRunGoesOnAfterARefusalAndSaysSo) {
    std::string page = tree_.write("site/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    storeList("empty", "nothing here", std::nullopt);
    storeList("site", "site", std::nullopt);
    auto opened = store::Store::open(program_folder_);
    auto& store = std::get<store::Store>(opened);
    store.Execute("INSERT INTO 一括 (名称,フラグ) VALUES(?,'html') ;", {"b"});
    // The members are a list without pages, one that works, and a name for which no list is
    // stored.
    for (const char* member : {"empty", "site", "gone"})
        store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES(?,?) ;", {"b", member});
    EXPECT_EQ(command({"--run-batch", "b"}), sorvane::kExitRefused);
    // Two lines for three members: the one that does not exist adds nothing to this stream.
    EXPECT_EQ(out_.str(), "更新対象ファイルがありません\n更新終了！！\n");
    // A list stored without a content file writes empty content, which is one empty line between
    // the codes.
    EXPECT_EQ(readBytes(page), "<!-- start -->\r\n\r\n<!-- end -->\r\n");
}

TEST_F(CommandLineTest, eachListOfABatchWritesUndeclaredPagesInItsOwnEncoding) {
    const std::string old = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";
    std::string sjisPage = tree_.write("sjis/page.html", old);
    std::string utf8Page = tree_.write("utf8/page.html", old);
    // Starts with the UTF-8 byte order mark, and the summary below reports the file as UTF-8. The
    // mark itself must not reach the pages.
    const std::string content = program_.write("content.txt", "\xEF\xBB\xBF新");
    storeList("sjis", "sjis", content);
    storeList("utf8", "utf8", content);
    EXPECT_EQ(command({"--list-encoding", "utf8", "UTF-8"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(out_.str(), "list \"utf8\": pages without a declaration are read as utf-8\n");
    // Without an encoding the command only tells the present setting, which for a list that was
    // never given one is cp932.
    EXPECT_EQ(command({"--list-encoding", "sjis"}), sorvane::kExitDone);
    EXPECT_EQ(out_.str(), "list \"sjis\": pages without a declaration are read as cp932\n");
    EXPECT_EQ(command({"--list-encoding", "sjis", "latin1"}), sorvane::kExitUsage);
    EXPECT_EQ(command({"--list-encoding", "nobody", "utf-8"}), sorvane::kExitUsage);

    auto opened = store::Store::open(program_folder_);
    auto& store = std::get<store::Store>(opened);
    store.Execute("INSERT INTO 一括 (名称,フラグ) VALUES('both','html') ;");
    store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES('both','sjis') ;");
    store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES('both','utf8') ;");
    EXPECT_EQ(command({"--run-batch", "both", "--dry-run", "--summary"}), sorvane::kExitDone) << err_.str();
    EXPECT_NE(out_.str().find("content file read as UTF-8\n"), std::string::npos) << out_.str();
    // One page for each encoding shows that the setting of one list does not carry over to the
    // next in the same batch.
    EXPECT_NE(out_.str().find("  in Shift_JIS: 1\n  in UTF-8: 1\n"), std::string::npos) << out_.str();
    EXPECT_EQ(command({"--run-batch", "both"}), sorvane::kExitDone) << err_.str();
    // 0x90 0x56 is the content's one character in Shift_JIS. The other page gets the same
    // character in UTF-8, and both get the empty last line that the content box adds.
    EXPECT_EQ(readBytes(sjisPage), "<!-- start -->\r\n\x90\x56\r\n\r\n<!-- end -->\r\n");
    EXPECT_EQ(readBytes(utf8Page), "<!-- start -->\r\n新\r\n\r\n<!-- end -->\r\n");
}

struct ForeignByteCase {
    std::string contentFile;
    // The byte and its place, worded as the message words them.
    std::string named;
};

// Takes the folders and `command` from the fixture above and adds only the parameter.
class ForeignContentByte : public CommandLineTest, public testing::WithParamInterface<ForeignByteCase> {};

TEST_P(ForeignContentByte, isNamedWithItsLineAndColumnAndNothingIsChanged) {
    const std::string old = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";
    std::string page = tree_.write("site/page.html", old);
    std::string content = program_.write("content.txt", GetParam().contentFile);
    storeList("list", "site", content);
    EXPECT_EQ(command({"--run-list", "list"}), sorvane::kExitRefused);
    EXPECT_EQ(err_.str(), "nothing was changed: the content file " + content + " holds the byte " + GetParam().named +
                              ", which is not code page 932\n");
    // The content is checked before a page is written, so a bad byte anywhere in it leaves the
    // tree as it was.
    EXPECT_EQ(readBytes(page), old);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignContentByte,
                         testing::Values(ForeignByteCase{"ok\r\nab\x80", "0x80 at line 2, column 3"},
                                         ForeignByteCase{"\xa0", "0xA0 at line 1, column 1"},
                                         ForeignByteCase{"\x93\xfa\xfd\r\n", "0xFD at line 1, column 3"},
                                         ForeignByteCase{"a\rb\rlead at end \x82", "0x82 at line 3, column 13"}));

TEST_F(CommandLineTest, aStoreThatCannotBeOpenedIsAUsageErrorNamingTheFile) {
    // Nothing has been stored in this test, so the program folder has no data.mdb yet.
    EXPECT_EQ(command({"--run-list", "x"}), sorvane::kExitUsage);
    EXPECT_NE(err_.str().find(program_.at("data.mdb")), std::string::npos);
    program_.write("data.mdb", "not a store");
    program_.write("data.ini", "[store]\npassword=0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(command({"--run-list", "x"}), sorvane::kExitUsage);
    // The file that failed to open must be left as it is, not replaced by a new, empty store.
    EXPECT_EQ(readBytes(program_.at("data.mdb")), "not a store");
}

TEST_F(CommandLineTest, aDryRunPrintsTheDiffAndTheSummaryAndChangesNothing) {
    const std::string old = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";
    std::string page = tree_.write("site/page.html", old);
    storeList("list", "site", program_.write("content.txt", "new\r\n"));
    EXPECT_EQ(command({"--run-list", "list", "--dry-run"}), sorvane::kExitDone) << err_.str();
    // The diff header expected below reads -1,3 +1,4: the old block has three lines with its
    // codes, and the new one has four because of the empty line at the end of the content.
    const std::string summary = "dry run, nothing was changed\n"
                                "content file read as Shift_JIS\n"
                                "pages that would change: 1\n"
                                "  in Shift_JIS: 1\n"
                                "pages already up to date: 0\n"
                                "blocks that would be replaced: 1\n"
                                "pages whose start code has no end code: 0\n"
                                "pages left for their encoding: 0\n"
                                "pages that could not be read: 0\n";
    // The content box holds each line followed by a CR, so the content ends in an empty line.
    EXPECT_EQ(out_.str(), "--- " + page + "\n+++ " + page +
                              "\n@@ -1,3 +1,4 @@\n <!-- start -->\n-old\n+new\n+\n <!-- end -->\n" + summary);
    EXPECT_EQ(readBytes(page), old);
    // A dry run must leave no dam.dat in the program folder either.
    EXPECT_FALSE(exists(program_.at("dam.dat")));

    // With --summary the diff is left out and the counts stay the same. The option may also stand
    // before the list it belongs to.
    EXPECT_EQ(command({"--summary", "--run-list", "list", "--dry-run"}), sorvane::kExitDone);
    EXPECT_EQ(out_.str(), summary);
    EXPECT_EQ(readBytes(page), old);
}

TEST_F(CommandLineTest, aDryRunPrintsNoRawBidirectionalControlOfAPageName) {
    // U+202E shows what follows it right to left: the path printed would not read as the one it is.
    const std::string override = "\u202E";
    std::string page = tree_.write("site/x" + override + "lmth.exe.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    // This page is named on the error stream, while the one above appears in the diff, so both
    // ways of printing a path are covered.
    std::string unterminated = tree_.write("site/y" + override + ".html", "<!-- start -->\r\nno end\r\n");
    storeList("list", "site", program_.write("content.txt", "new\r\n"));
    EXPECT_EQ(command({"--run-list", "list", "--dry-run"}), sorvane::kExitIncomplete) << err_.str();
    EXPECT_EQ(out_.str().find(override), std::string::npos) << out_.str();
    EXPECT_EQ(err_.str().find(override), std::string::npos) << err_.str();
    const std::string shown = tree_.at("site/x\\u202elmth.exe.html");
    EXPECT_NE(out_.str().find("--- " + shown + "\n+++ " + shown + "\n"), std::string::npos) << out_.str();
    EXPECT_NE(err_.str().find(tree_.at("site/y\\u202e.html")), std::string::npos) << err_.str();
    EXPECT_EQ(readBytes(page), "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    EXPECT_EQ(readBytes(unterminated), "<!-- start -->\r\nno end\r\n");
}

TEST_F(CommandLineTest, aDryRunExitsAsTheRunWould) {
    tree_.write("site/page.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    tree_.write("site/unterminated.html", "<!-- start -->\r\nno end\r\n");
    storeList("unterminated", "site", std::nullopt);
    storeList("empty", "nothing here", std::nullopt);
    auto opened = store::Store::open(program_folder_);
    auto& store = std::get<store::Store>(opened);
    store.Execute("INSERT INTO 一括 (名称,フラグ) VALUES('both','html') ;");
    store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES('both','unterminated') ;");
    store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES('both','empty') ;");

    // The page without an end code decides the status, although page.html could be updated.
    EXPECT_EQ(command({"--run-list", "unterminated", "--dry-run", "--summary"}), sorvane::kExitIncomplete);
    EXPECT_NE(out_.str().find("pages whose start code has no end code: 1\n"), std::string::npos) << out_.str();
    EXPECT_NE(err_.str().find(tree_.at("site/unterminated.html")), std::string::npos);
    EXPECT_EQ(command({"--run-list", "empty", "--dry-run"}), sorvane::kExitRefused);
    EXPECT_EQ(out_.str(), "更新対象ファイルがありません\n");
    // The first member would be incomplete and the second refused, and the refusal decides the
    // status of the batch.
    EXPECT_EQ(command({"--run-batch", "both", "--dry-run", "--summary"}), sorvane::kExitRefused);
    // The count still covers the member that could run.
    EXPECT_NE(out_.str().find("pages that would change: 1\n"), std::string::npos) << out_.str();
    // Asking for a summary without a dry run is a usage error, and so is a dry run that names
    // neither a list nor a batch.
    EXPECT_EQ(command({"--run-list", "unterminated", "--summary"}), sorvane::kExitUsage);
    EXPECT_EQ(command({"--dry-run"}), sorvane::kExitUsage);
}

} // namespace
