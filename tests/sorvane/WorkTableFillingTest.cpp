#include "support/NewStore.h"
#include "support/TempFolder.h"

#include "sorvane/WorkTableFilling.h"
#include "store/StoreError.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class WorkTableFillingTest : public testing::Test {
protected:
    WorkTableFillingTest() : store_(testing_support::newStore(program_.path())) {
        store_.Execute("INSERT INTO データ (名称) VALUES (?) ;", {"earlier"});
    }

    std::vector<std::string> rows() {
        std::vector<std::string> paths;
        for (auto& row = store_.OpenRecordset("SELECT 名称 FROM データ ORDER BY ID;"); !row.Eof(); row.MoveNext())
            paths.push_back(row.text(0));
        return paths;
    }

    /// The pages of `folders` folders of three pages each, the folders added by a walking thread.
    static std::vector<std::string> walk(sorvane::RunPages& pages, int folders) {
        std::vector<std::string> all;
        for (int folder = 0; folder < folders; ++folder) {
            std::vector<std::string> found;
            for (const char* name : {"a.html", "b.html", "c.html"})
                found.push_back("/site/" + std::to_string(folder) + "/" + name);
            all.insert(all.end(), found.begin(), found.end());
            pages.add(found);
        }
        return all;
    }

    testing_support::TempFolder program_;
    store::Store store_;
};

// Rows go in while the walk still adds pages; the commit gives every page, the last among them,
// in the walk's order, and nothing of the rows before.
TEST_F(WorkTableFillingTest, commitsEveryPageTheWalkAddedInItsOrder) {
    for (int folders : {0, 1, 400}) {
        sorvane::RunPages pages;
        sorvane::WorkTableFilling filling(store_, pages);
        std::vector<std::string> walked;
        std::jthread walking([&] { walked = walk(pages, folders); });
        walking.join();
        pages.finish();
        filling.commit();
        EXPECT_EQ(rows(), walked) << folders << " folders";
        EXPECT_TRUE(store_.cursor().Eof());
        store_.Execute("INSERT INTO データ (名称) VALUES (?) ;", {"earlier"});
    }
}

// A walk that fails lets the filling go without a commit: the table keeps its earlier rows, and
// the filling does not wait for a walk that will add no more.
TEST_F(WorkTableFillingTest, aFillingLetGoOfUncommittedLeavesTheTableAsItWas) {
    {
        sorvane::RunPages pages;
        sorvane::WorkTableFilling filling(store_, pages);
        walk(pages, 50);
    }
    EXPECT_EQ(rows(), std::vector<std::string>{"earlier"});
}

TEST_F(WorkTableFillingTest, aStoreThatRefusesARowFailsTheCommitAndKeepsTheEarlierRows) {
    store_.Execute("CREATE TEMP TRIGGER failing BEFORE INSERT ON データ WHEN NEW.名称 = '/site/7/b.html' "
                   "BEGIN SELECT RAISE(ABORT, 'the disk failed'); END;");
    sorvane::RunPages pages;
    sorvane::WorkTableFilling filling(store_, pages);
    walk(pages, 20);
    pages.finish();
    EXPECT_THROW(filling.commit(), store::StoreError);
    EXPECT_EQ(rows(), std::vector<std::string>{"earlier"});
}

} // namespace
