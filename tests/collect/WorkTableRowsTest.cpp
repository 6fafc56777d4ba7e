/*
 * Checks how collect::WorkTableRows brings the データ table in line with a list of paths, using a
 * real store in a temporary folder. Each check fills the table with plain INSERTs, takes a
 * snapshot with its IDs, lets a WorkTableRows work on the same store, then takes a second
 * snapshot. Comparing IDs as well as paths tells a row that stayed from one deleted and inserted
 * again with the same text. One test goes through commit, the other drops the object without it.
 */
#include "support/NewStore.h"
#include "support/TempFolder.h"

#include "collect/WorkTableRows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Row {
    long id;
    std::string path;
    std::optional<std::string> flag;
};

class WorkTableRowsTest : public testing::Test {
protected:
    WorkTableRowsTest() : store_(testing_support::newStore(program_.path())) {}

    // Without a flag the column is left out of the INSERT, which is how these tests make a file
    // row; a given flag, even an empty one, is written.
    void insert(const std::string& path, const std::optional<std::string>& flag = std::nullopt) {
        if (flag)
            store_.Execute("INSERT INTO データ (名称,フラグ) VALUES (?,?) ;", {path, *flag});
        else
            store_.Execute("INSERT INTO データ (名称) VALUES (?) ;", {path});
    }

    // Ordering by ID makes the last element the highest ID, which the tests rely on.
    std::vector<Row> rows() {
        std::vector<Row> all;
        for (auto& row = store_.OpenRecordset("SELECT ID, 名称, フラグ FROM データ ORDER BY ID;"); !row.Eof();
             row.MoveNext())
            all.push_back({std::stol(row.text(0)), row.text(1), row.Fields(2)});
        return all;
    }

    static std::vector<std::string> paths(const std::vector<Row>& rows) {
        std::vector<std::string> all;
        for (const Row& row : rows)
            all.push_back(row.path);
        return all;
    }

    // Must stay declared before store_, whose construction needs this folder's path; the store is
    // then also destroyed before the folder.
    testing_support::TempFolder program_;
    store::Store store_;
};

std::vector<std::string> numbered(const std::string& stem, int count) {
    std::vector<std::string> all;
    for (int i = 0; i < count; ++i)
        all.push_back(stem + std::to_string(i));
    return all;
}

// Whatever the table held, it ends with the added paths, in order, as file rows; the earlier rows
// from the first on that are those paths keep their place (their ID), the others go.
TEST_F(WorkTableRowsTest, theTableEndsWithTheAddedPathsAndKeepsTheEarlierRowsThatAreThem) {
    const std::vector<std::string> many = numbered("/site/", 5000);
    // Shares /site/0 to /site/4499 with the 5000 earlier rows and differs at index 4500, so 4500
    // rows stay and one is new.
    std::vector<std::string> manyChangedLate = numbered("/site/", 4500);
    manyChangedLate.push_back("/site/new");
    struct Case {
        const char* what;
        std::vector<std::string> earlier;
        std::vector<std::string> folderRows; // earlier rows marked as folders, after the others
        std::vector<std::string> added;
        // Length of the common run from the first row on: a, x, c against a, b, c gives 1, because
        // the equal c comes after the mismatch.
        std::size_t kept;
    } cases[] = {
        {"the same paths", {"a", "b", "c"}, {}, {"a", "b", "c"}, 3},
        {"more paths", {"a", "b"}, {}, {"a", "b", "c"}, 2},
        {"fewer paths", {"a", "b", "c", "d"}, {}, {"a", "b"}, 2},
        {"a path changed", {"a", "x", "c"}, {}, {"a", "b", "c"}, 1},
        {"the first changed", {"x", "b"}, {}, {"a", "b"}, 0},
        {"an empty table", {}, {}, {"a"}, 0},
        {"no paths", {"a", "b"}, {}, {}, 0},
        {"a folder's row of the same path", {}, {"a"}, {"a"}, 0},
        {"a folder's row after the paths", {"a"}, {"b"}, {"a"}, 1},
        {"thousands the same", many, {}, many, 5000},
        {"thousands changed late", many, {}, manyChangedLate, 4500},
    };
    for (const Case& c : cases) {
        store_.Execute("DELETE FROM データ ;");
        for (const std::string& path : c.earlier)
            insert(path);
        for (const std::string& path : c.folderRows)
            insert(path, "Folder");
        const std::vector<Row> before = rows();

        collect::WorkTableRows table(store_);
        for (const std::string& path : c.added)
            table.add(path);
        table.commit();

        EXPECT_TRUE(store_.cursor().Eof()) << c.what;
        const std::vector<Row> after = rows();
        ASSERT_EQ(paths(after), c.added) << c.what;
        // With an empty table this is 0, so any new ID has to be at least 1.
        const long highestBefore = before.empty() ? 0 : before.back().id;
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_FALSE(after[i].flag) << c.what << ", row " << i;
            if (i < c.kept)
                EXPECT_EQ(after[i].id, before[i].id) << c.what << ", row " << i;
            else
                EXPECT_GT(after[i].id, highestBefore) << c.what << ", row " << i;
        }
    }
}

TEST_F(WorkTableRowsTest, rowsLetGoOfWithoutACommitLeaveTheTableAsItWas) {
    for (const char* path : {"a", "b", "c"})
        insert(path);
    const std::vector<Row> before = rows();
    {
        // The inner scope destroys the object before the table is read again. Its paths cover both
        // a row that matches (a) and one that differs (x against b).
        collect::WorkTableRows table(store_);
        table.add("a");
        table.add("x");
    }
    const std::vector<Row> after = rows();
    // Stops the test on a differing row count, so the loop below can index both snapshots.
    ASSERT_EQ(paths(after), paths(before));
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].id, before[i].id);
}

} // namespace
