/*
 * Runs folder collections over small trees built on disk and compares the resulting work table
 * rows, the returned file list and the reported failures with what each tree should give. Most
 * tests write files, call a helper that empties the table, collects and reads the rows back, and
 * then compare paths relative to the tree. Tests about replaced rows, links passed over or another
 * user's rights call the collector directly, because the helper would hide or not reach what they
 * check.
 */
#include "support/AsUser.h"
#include "support/NewStore.h"
#include "support/TempFolder.h"

#include "collect/FileCollector.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// GoogleTest builds a new fixture for each test, so no test sees the folders or rows of another.
class FileCollectorTest : public testing::Test {
protected:
    FileCollectorTest() : store_(testing_support::newStore(program_.path())) {}

    /// The collected paths in `ID` order, with the tree's own path cut off.
    std::vector<std::string> collected(const std::vector<collect::CollectRoot>& roots,
                                       const std::string& pattern = "*.html") {
        store_.Execute("DELETE FROM データ ;");
        collect::Collection collection = collect::collect(store_, roots, collect::FilePattern(pattern));
        // Replaced at each call, so a test that collects several times sees the failures of the
        // latest call only.
        unreadable_ = std::move(collection.unreadable);
        std::vector<std::string> inTable = rows();
        // What the collection hands over is what the table holds, in its order.
        EXPECT_EQ(collection.files.size(), inTable.size());
        // Bounded by both sizes, because the size check above does not stop the test when it
        // fails.
        for (std::size_t i = 0; i < collection.files.size() && i < inTable.size(); ++i)
            EXPECT_EQ(collection.files[i], tree_.path() + inTable[i]);
        return inTable;
    }

    /// The work table's paths in `ID` order, with the tree's own path cut off.
    std::vector<std::string> rows() {
        // The collection must leave the store's cursor at its end, with no row still unread.
        EXPECT_TRUE(store_.cursor().Eof());
        std::vector<std::string> paths;
        for (auto& row = store_.OpenRecordset("SELECT 名称 FROM データ ORDER BY ID;"); !row.Eof(); row.MoveNext())
            paths.push_back(row.text(0).substr(tree_.path().size()));
        // No row may carry a フラグ after a collection, so this query has to be at its end at once.
        EXPECT_TRUE(store_.OpenRecordset("SELECT 名称 FROM データ WHERE フラグ IS NOT NULL ;").Eof());
        return paths;
    }

    // Folder roots are passed with a closing slash, as in `root("a/")`; link targets and file
    // paths go without one.
    std::string root(const std::string& relative = "") const { return tree_.path() + "/" + relative; }

    // Must stay declared before `store_`: members are initialised in this order, and the store is
    // created in this folder's path.
    TempFolder program_;
    TempFolder tree_;
    store::Store store_;
    std::vector<collect::UnreadableFolder> unreadable_;
};

// Depth decides before name: "/x/top.html" precedes "/a/z/deeper.html" because it lies one level
// higher. Within a folder the dot of ".hidden.html" sorts before the letters, and "skip.htm" fails
// the pattern.
TEST_F(FileCollectorTest, walksLevelByLevelWithEachFoldersFilesSortedByName) {
    for (const char* file : {"b.html", "a.html", "x/b/deep.html", "x/top.html", "a/sub.html", "a/z/deeper.html",
                             "x/b/c/deepest.html", ".hidden.html", "skip.htm"})
        tree_.write(file, "");
    EXPECT_EQ(collected({{root(), true}}),
              (std::vector<std::string>{"/.hidden.html", "/a.html", "/b.html", "/a/sub.html", "/x/top.html",
                                        "/a/z/deeper.html", "/x/b/deep.html", "/x/b/c/deepest.html"}));
}

TEST_F(FileCollectorTest, aCollectionReplacesTheRowsOfTheOneBefore) {
    tree_.write("a/one.html", "");
    tree_.write("b/two.html", "");
    EXPECT_EQ(collected({{root("a/"), true}}), std::vector<std::string>{"/a/one.html"});
    // Called directly, since `collected()` deletes the rows first and would pass even if the
    // collection left old ones in place.
    collect::collect(store_, {{root("b/"), true}}, collect::FilePattern("*.html"));
    EXPECT_EQ(rows(), std::vector<std::string>{"/b/two.html"});
}

// "flat/" is listed second yet comes out first, and its "sub/hidden.html" is left out.
TEST_F(FileCollectorTest, rootsThatAreNotRecursiveComeFirstAndKeepOutTheirSubFolders) {
    tree_.write("walked/w.html", "");
    tree_.write("flat/f.html", "");
    tree_.write("flat/sub/hidden.html", "");
    EXPECT_EQ(collected({{root("walked/"), true}, {root("flat/"), false}}),
              (std::vector<std::string>{"/flat/f.html", "/walked/w.html"}));
}

TEST_F(FileCollectorTest, anEmptyOrMissingRootGivesNothing) {
    tree_.folder("empty");
    EXPECT_TRUE(collected({{root("empty/"), true}}).empty());
    EXPECT_TRUE(unreadable_.empty());
    EXPECT_TRUE(collected({{"", true}, {"", false}}).empty());
    EXPECT_TRUE(unreadable_.empty()) << "the empty row of a list without folders is no problem";
    EXPECT_TRUE(collected({{root("missing/"), true}, {root("missing2/"), false}}).empty());
    // An assertion that ends the test, so that the next line never indexes an empty list. Both
    // missing roots are reported, the recursive one and the flat one.
    ASSERT_EQ(unreadable_.size(), 2u);
    EXPECT_EQ(unreadable_[0].error, ENOENT);
}

TEST_F(FileCollectorTest, aRootListedTwiceIsWalkedOnce) {
    tree_.write("site/p.html", "");
    EXPECT_EQ(collected({{root("site/"), true}, {root("site/"), true}}), (std::vector<std::string>{"/site/p.html"}));
}

TEST_F(FileCollectorTest, aRootBelowAnotherIsWalkedOnceOrTwiceByTheOrderOfItsRows) {
    tree_.write("top/inner/p.html", "");
    EXPECT_EQ(collected({{root("top/"), true}, {root("top/inner/"), true}}),
              (std::vector<std::string>{"/top/inner/p.html"}));
    // The inner root is walked first, then found again below the outer one.
    EXPECT_EQ(collected({{root("top/inner/"), true}, {root("top/"), true}}),
              (std::vector<std::string>{"/top/inner/p.html", "/top/inner/p.html"}));
}

TEST_F(FileCollectorTest, folderLinksAreNotEnteredSoALoopEnds) {
    tree_.write("site/p.html", "");
    tree_.write("elsewhere/e.html", "");
    ASSERT_EQ(symlink(root("site").c_str(), root("site/loop").c_str()), 0);
    ASSERT_EQ(symlink(root("elsewhere").c_str(), root("site/away").c_str()), 0);
    ASSERT_EQ(symlink(root("elsewhere/e.html").c_str(), root("site/linked.html").c_str()), 0);
    // A pipe whose name matches the pattern is still no page; a link to a regular file is, under
    // the link's own path.
    ASSERT_EQ(mkfifo(root("site/pipe.html").c_str(), 0600), 0);
    EXPECT_EQ(collected({{root("site/"), true}}), (std::vector<std::string>{"/site/linked.html", "/site/p.html"}));
}

TEST_F(FileCollectorTest, withoutLinksALinkToAMatchingFileIsCountedInsteadOfCollected) {
    tree_.write("site/p.html", "");
    tree_.write("site/sub/q.html", "");
    tree_.write("elsewhere/e.html", "");
    tree_.write("elsewhere/e.txt", "");
    ASSERT_EQ(symlink(root("elsewhere/e.html").c_str(), root("site/linked.html").c_str()), 0);
    ASSERT_EQ(symlink(root("elsewhere/e.html").c_str(), root("site/sub/deeper.html").c_str()), 0);
    // Not pages, so not counted: another extension, a folder, nothing at all.
    ASSERT_EQ(symlink(root("elsewhere/e.txt").c_str(), root("site/linked.txt").c_str()), 0);
    ASSERT_EQ(symlink(root("elsewhere").c_str(), root("site/folder.html").c_str()), 0);
    ASSERT_EQ(symlink(root("nowhere.html").c_str(), root("site/dangling.html").c_str()), 0);

    // This test bypasses `collected()`, which calls `collect()`, so it empties the table itself.
    store_.Execute("DELETE FROM データ ;");
    collect::Collection collection =
        collect::collectWithoutLinks(store_, {{root("site/"), true}}, collect::FilePattern("*.html"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"/site/p.html", "/site/sub/q.html"}));
    // The two are "linked.html" and "sub/deeper.html"; the one below "sub" shows that the count
    // covers the whole walk.
    EXPECT_EQ(collection.linksPassedOver, 2u);
    EXPECT_TRUE(collection.unreadable.empty());

    // collect() takes them in as before: the run that opens a link names it and leaves it.
    EXPECT_EQ(
        collected({{root("site/"), true}}),
        (std::vector<std::string>{"/site/linked.html", "/site/p.html", "/site/sub/deeper.html", "/site/sub/q.html"}));
}

// A single quote ends an SQL string, so a path placed unescaped in a statement would break it;
// both the folder and the file name carry one.
TEST_F(FileCollectorTest, namesWithQuotesAreCollectedLikeAnyOther) {
    tree_.write("it's/o'neil's page.html", "");
    EXPECT_EQ(collected({{root(), true}}), (std::vector<std::string>{"/it's/o'neil's page.html"}));
}

TEST_F(FileCollectorTest, aFolderThatCannotBeListedIsReportedAndTheRestCollected) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    tree_.write("open/a.html", "");
    tree_.write("closed/b.html", "");
    giveToNobody(tree_.path());
    giveToNobody(program_.path());
    // Mode 0 does not stop root from listing a folder, which is why the collection below runs as
    // an ordinary user.
    chmod(root("closed").c_str(), 0);
    int result = runAsNobody([&] {
        auto opened = store::Store::open(files::ProgramFolder(program_.path()));
        auto& store = std::get<store::Store>(opened);
        auto unreadable = collect::collect(store, {{root(), true}}, collect::FilePattern("*.html")).unreadable;
        auto& rows = store.OpenRecordset("SELECT 名称 FROM データ ;");
        bool onlyOpen = rows.RecordCount() == 1 && rows.text(0) == root("open/a.html");
        // The checks are folded into one result, 0 when all of them hold, which the test compares
        // after the call. The folder is reported with its closing slash.
        return unreadable.size() == 1 && unreadable[0].path == root("closed/") && unreadable[0].error == EACCES &&
                       onlyOpen
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
