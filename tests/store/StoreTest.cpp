#include "support/TempFolder.h"

#include "store/Store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using testing_support::readBytes;
using testing_support::TempFolder;

namespace {

store::Store openStore(const TempFolder& folder) {
    store::initializeStore(store::ProgramFolder(folder.path()));
    auto opened = store::Store::open(store::ProgramFolder(folder.path()));
    if (auto* error = std::get_if<store::StoreOpenError>(&opened))
        throw std::runtime_error(error->describe());
    return std::move(std::get<store::Store>(opened));
}

store::StoreProblem openProblem(const TempFolder& folder) {
    auto opened = store::Store::open(store::ProgramFolder(folder.path()));
    EXPECT_TRUE(std::holds_alternative<store::StoreOpenError>(opened));
    return std::get<store::StoreOpenError>(opened).problem;
}

TEST(StoreInit, createsThePasswordSettingForItsOwnerOnlyAndAnEmptyStore) {
    TempFolder folder;
    auto report = store::initializeStore(store::ProgramFolder(folder.path()));
    EXPECT_TRUE(report.createdSettings);
    EXPECT_TRUE(report.createdStore);
    EXPECT_EQ(readBytes(folder.at("data.ini")), "[store]\npassword=Tq5hLm2Rxe\n");
    struct stat status {};
    stat(folder.at("data.ini").c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    auto opened = store::Store::open(store::ProgramFolder(folder.path()));
    ASSERT_TRUE(std::holds_alternative<store::Store>(opened));
    auto& store = std::get<store::Store>(opened);
    for (const char* table : {"リスト", "フォルダ", "一括", "組", "データ"})
        EXPECT_TRUE(store.OpenRecordset(std::string("SELECT * FROM ") + table + " ;").Eof()) << table;
}

TEST(StoreInit, neverTouchesAnExistingStore) {
    TempFolder folder;
    std::string notAStore = folder.write("data.mdb", "something the user keeps");
    auto report = store::initializeStore(store::ProgramFolder(folder.path()));
    EXPECT_FALSE(report.createdStore);
    EXPECT_EQ(readBytes(notAStore), "something the user keeps");
}

TEST(StoreOpen, reportsAMissingStoreOrSettingWithoutCreatingAnything) {
    TempFolder folder;
    EXPECT_EQ(openProblem(folder), store::StoreProblem::Missing);
    EXPECT_FALSE(testing_support::exists(folder.at("data.mdb")));
    store::initializeStore(store::ProgramFolder(folder.path()));
    std::remove(folder.at("data.ini").c_str());
    EXPECT_EQ(openProblem(folder), store::StoreProblem::SettingsMissing);
}

TEST(StoreOpen, aWrongPasswordOrAForeignFileChangesNothing) {
    TempFolder folder;
    store::initializeStore(store::ProgramFolder(folder.path()));
    std::string storeBytes = readBytes(folder.at("data.mdb"));
    folder.write("data.ini", "[store]\npassword=wrong\n");
    EXPECT_EQ(openProblem(folder), store::StoreProblem::NotAStore);
    EXPECT_EQ(readBytes(folder.at("data.mdb")), storeBytes);

    std::string foreign(4096, '\x5a');
    folder.write("data.mdb", foreign);
    folder.write("data.ini", "[store]\npassword=Tq5hLm2Rxe\n");
    EXPECT_EQ(openProblem(folder), store::StoreProblem::NotAStore);
    EXPECT_EQ(readBytes(folder.at("data.mdb")), foreign);
}

TEST(Cursor, movesOverASnapshotOfItsResult) {
    TempFolder folder;
    auto store = openStore(folder);
    for (const char* name : {"a", "b", "c"})
        store.Execute("INSERT INTO データ (名称) VALUES (?) ;", {name});
    store::Cursor& cursor = store.OpenRecordset("SELECT 名称 FROM データ ORDER BY ID;");
    EXPECT_FALSE(cursor.Bof());
    EXPECT_EQ(cursor.text(0), "a");
    store.Execute("INSERT INTO データ (名称) VALUES (?) ;", {"d"});
    store.Execute("DELETE FROM データ WHERE 名称 = ? ;", {"b"});
    cursor.MoveNext();
    EXPECT_EQ(cursor.text(0), "b");
    cursor.MoveLast();
    EXPECT_EQ(cursor.RecordCount(), 3);
    EXPECT_EQ(cursor.text(0), "c");
    cursor.MoveNext();
    EXPECT_TRUE(cursor.Eof());
    cursor.MoveFirst();
    cursor.MovePrevious();
    EXPECT_TRUE(cursor.Bof());
    EXPECT_FALSE(cursor.Eof());
    EXPECT_THROW(cursor.Fields(0), std::out_of_range);
}

TEST(Cursor, anEmptyResultIsAtBothEndsAtOnce) {
    TempFolder folder;
    auto store = openStore(folder);
    store::Cursor& cursor = store.OpenRecordset("SELECT 名称 FROM データ WHERE フラグ = 'Folder' ORDER BY ID;");
    EXPECT_TRUE(cursor.Eof());
    EXPECT_TRUE(cursor.Bof());
}

TEST(Store, aLaterQueryReplacesTheCursor) {
    TempFolder folder;
    auto store = openStore(folder);
    store.Execute("INSERT INTO データ (名称) VALUES (?) ;", {"x"});
    store.OpenRecordset("SELECT 名称 FROM リスト ORDER BY ID ;");
    store.OpenRecordset("SELECT 名称 FROM データ ;");
    EXPECT_EQ(store.cursor().text(0), "x");
}

TEST(Store, columnsLeftOutOfAnInsertAreNullAndQuotesArePlainData) {
    TempFolder folder;
    auto store = openStore(folder);
    std::string name = "it's a 'list'; DROP TABLE リスト; --";
    store.Execute("INSERT INTO リスト (名称,フラグ) VALUES(?,?) ;", {name, "html"});
    store::Cursor& row = store.OpenRecordset("SELECT フラグ,開始,終了,コンテンツ FROM リスト WHERE 名称 = ? ;", {name});
    ASSERT_FALSE(row.Eof());
    EXPECT_EQ(row.Fields(0), "html");
    EXPECT_EQ(row.Fields(1), std::nullopt);
    EXPECT_EQ(row.Fields(3), std::nullopt);
}

TEST(Store, aTransactionThatIsNotCommittedLeavesNoRow) {
    TempFolder folder;
    auto store = openStore(folder);
    {
        auto transaction = store.transaction();
        store.Execute("INSERT INTO データ (名称) VALUES (?) ;", {"gone"});
    }
    EXPECT_TRUE(store.OpenRecordset("SELECT 名称 FROM データ ;").Eof());
}

TEST(Store, aFailingStatementThrowsAStoreError) {
    TempFolder folder;
    auto store = openStore(folder);
    EXPECT_THROW(store.Execute("INSERT INTO 無い (名称) VALUES (?) ;", {"x"}), store::StoreError);
}

} // namespace
