#include "support/TempFolder.h"

#include "store/AccessConversion.h"
#include "store/AccessFile.h"
#include "store/AccessImport.h"
#include "store/ProgramFolderLock.h"
#include "store/Store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <tuple>

using testing_support::exists;
using testing_support::readBytes;
using testing_support::TempFolder;

namespace {

using Value = std::optional<std::string>;
using Rows = std::vector<std::vector<Value>>;
const Value kNull = std::nullopt;

std::string fixture(const std::string& name) {
    return std::string(ACCESS_FIXTURES) + "/" + name;
}

Rows rowsOf(store::Store& store, std::string_view sql, int columns) {
    Rows rows;
    for (auto& cursor = store.OpenRecordset(sql); !cursor.Eof(); cursor.MoveNext()) {
        std::vector<Value> row;
        for (int column = 0; column < columns; ++column)
            row.push_back(cursor.Fields(column));
        rows.push_back(row);
    }
    return rows;
}

struct StoreTables {
    Rows lists, folders, batches, members;
};

StoreTables tablesOf(const store::ProgramFolder& folder) {
    auto opened = store::Store::open(folder);
    auto& store = std::get<store::Store>(opened);
    return {rowsOf(store, "SELECT 名称,フラグ,開始,終了,コンテンツ FROM リスト ORDER BY ID ;", 5),
            rowsOf(store, "SELECT 名称,フォルダ,フラグ FROM フォルダ ;", 3),
            rowsOf(store, "SELECT 名称,フラグ FROM 一括 ORDER BY ID ;", 2),
            rowsOf(store, "SELECT 名称,フォルダ FROM 組 ;", 2)};
}

/// The rows that the fixtures' README lists, with their paths as `mapped` turns them.
StoreTables fixtureRows(const std::function<std::string(std::string)>& mapped) {
    return {
        {{"トップページ更新", "html", "<!-- 共通メニュー開始 -->", "<!-- 共通メニュー終了 -->",
          mapped("C:\\site\\parts\\menu.txt")},
         {"フッター", "htm", "<!--footer-->", "<!--/footer-->", ""},
         {"新しいリスト", "html", kNull, kNull, kNull},
         {"O'Reilly ①②", "txt", "［開始］", "［終了］", mapped("D:\\データ\\①.txt")}},
        {{"トップページ更新", mapped("C:\\site\\"), "含む"},
         {"トップページ更新", mapped("C:\\site\\news\\"), "含まない"},
         {"フッター", mapped("\\\\server\\share\\www\\"), "含む"},
         {"", mapped("C:\\orphan\\"), "含む"}},
        {{"毎週", "html"}, {"全部", "html"}},
        {{"毎週", "トップページ更新"}, {"全部", "トップページ更新"}, {"全部", "フッター"}, {"全部", "消えたリスト"}}};
}

void expectTables(const StoreTables& actual, const StoreTables& expected) {
    EXPECT_EQ(actual.lists, expected.lists);
    EXPECT_EQ(actual.folders, expected.folders);
    EXPECT_EQ(actual.batches, expected.batches);
    EXPECT_EQ(actual.members, expected.members);
}

class FixtureImportTest : public testing::TestWithParam<const char*> {
protected:
    TempFolder program_;
    store::ProgramFolder folder_{program_.path()};
};

TEST_P(FixtureImportTest, withoutMappingsEveryRowComesOverWithItsSeparatorsTurned) {
    const std::string file = fixture(GetParam());
    const std::string before = readBytes(file);
    auto imported = store::importAccessFile(file, folder_, {});
    ASSERT_TRUE(std::holds_alternative<store::AccessImportSummary>(imported))
        << std::get<store::AccessError>(imported).describe();
    const auto& summary = std::get<store::AccessImportSummary>(imported);
    EXPECT_EQ(std::make_tuple(summary.lists, summary.folders, summary.batches, summary.members),
              std::make_tuple(4, 4, 2, 4));
    expectTables(tablesOf(folder_), fixtureRows([](std::string path) {
                     std::replace(path.begin(), path.end(), '\\', '/');
                     return path;
                 }));
    // Every path is named: none had a mapping.
    ASSERT_EQ(summary.unmapped.size(), 6u);
    EXPECT_EQ(summary.unmapped[0].listName, "トップページ更新");
    EXPECT_EQ(summary.unmapped[0].path, "C:\\site\\parts\\menu.txt");
    EXPECT_TRUE(summary.unmapped[0].contentFile);
    EXPECT_EQ(summary.unmapped[5].imported, "C:/orphan/");
    EXPECT_FALSE(summary.unmapped[5].contentFile);
    EXPECT_TRUE(summary.leftOut.empty());
    EXPECT_EQ(readBytes(file), before);
}

TEST_P(FixtureImportTest, mappedPrefixesBecomeFoldersOfThisMachine) {
    store::AccessImportSettings settings;
    settings.mappings = {
        {"c:", "/srv/c"}, {"C:\\site\\", "/srv/site"}, {"d:\\", "/home/d/"}, {"\\\\SERVER\\share", "/mnt/share"}};
    auto imported = store::importAccessFile(fixture(GetParam()), folder_, settings);
    ASSERT_TRUE(std::holds_alternative<store::AccessImportSummary>(imported));
    expectTables(tablesOf(folder_), fixtureRows([](const std::string& path) {
                     return store::mapWindowsPath(path, {{"C:\\site", "/srv/site"},
                                                         {"C:", "/srv/c"},
                                                         {"D:", "/home/d"},
                                                         {"\\\\server\\share", "/mnt/share"}})
                         .path;
                 }));
    const StoreTables tables = tablesOf(folder_);
    EXPECT_EQ(tables.lists[0][4], "/srv/site/parts/menu.txt");
    EXPECT_EQ(tables.lists[3][4], "/home/d/データ/①.txt");
    EXPECT_EQ(tables.folders[2][1], "/mnt/share/www/");
    EXPECT_EQ(tables.folders[3][1], "/srv/c/orphan/");
    EXPECT_FALSE(std::get<store::AccessImportSummary>(imported).namesSomething());
}

TEST_P(FixtureImportTest, nullAndEmptyTextStayApartWhereAStoreKeepsThemApart) {
    auto rows = store::readAccessStore(fixture(GetParam()));
    ASSERT_TRUE(std::holds_alternative<store::AccessStoreRows>(rows));
    const auto& read = std::get<store::AccessStoreRows>(rows);
    EXPECT_EQ(read.lists[1].contentPath, "");
    EXPECT_EQ(read.lists[2].contentPath, kNull);
    EXPECT_EQ(read.lists[2].startCode, kNull);
    EXPECT_EQ(read.folders[3].listName, "");
    EXPECT_EQ(read.windowsRoots(), (std::vector<std::string>{"C:", "D:", "\\\\server\\share"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, FixtureImportTest, testing::Values("access2000.mdb", "access2003.mdb"));

TEST(AccessImport, intoAnExistingStoreListsAndBatchesOfKnownNamesAreLeftOut) {
    TempFolder program;
    store::ProgramFolder folder(program.path());
    store::initializeStore(folder);
    {
        auto opened = store::Store::open(folder);
        auto& store = std::get<store::Store>(opened);
        store.Execute("INSERT INTO リスト (名称,フラグ) VALUES('フッター','txt') ;");
        store.Execute("INSERT INTO 一括 (名称,フラグ) VALUES('毎週','html') ;");
    }
    store::AccessImportSettings settings;
    settings.intoExisting = true;
    auto imported = store::importAccessFile(fixture("access2000.mdb"), folder, settings);
    ASSERT_TRUE(std::holds_alternative<store::AccessImportSummary>(imported));
    const auto& summary = std::get<store::AccessImportSummary>(imported);
    using Kind = store::AccessImportSummary::LeftOut::Kind;
    ASSERT_EQ(summary.leftOut.size(), 4u);
    EXPECT_EQ(summary.leftOut[0].kind, Kind::List);
    EXPECT_EQ(summary.leftOut[0].name, "フッター");
    EXPECT_EQ(summary.leftOut[1].kind, Kind::Folder);
    EXPECT_EQ(summary.leftOut[1].detail, "\\\\server\\share\\www\\");
    EXPECT_EQ(summary.leftOut[2].kind, Kind::Batch);
    EXPECT_EQ(summary.leftOut[3].kind, Kind::Member);
    EXPECT_EQ(summary.leftOut[3].detail, "トップページ更新");
    EXPECT_EQ(std::make_tuple(summary.lists, summary.folders, summary.batches, summary.members),
              std::make_tuple(3, 3, 1, 3));

    const StoreTables tables = tablesOf(folder);
    ASSERT_EQ(tables.lists.size(), 4u);
    EXPECT_EQ(tables.lists[0], (std::vector<Value>{"フッター", "txt", kNull, kNull, kNull}));
    EXPECT_EQ(tables.lists[1][0], "トップページ更新");
    EXPECT_EQ(tables.batches, (Rows{{"毎週", "html"}, {"全部", "html"}}));
    EXPECT_EQ(tables.members.size(), 3u);
}

TEST(AccessImport, aNewStoreIsNotMadeOverOneThatExists) {
    TempFolder program;
    store::ProgramFolder folder(program.path());
    store::initializeStore(folder);
    const std::string before = readBytes(program.at("data.mdb"));
    auto imported = store::importAccessFile(fixture("access2000.mdb"), folder, {});
    ASSERT_TRUE(std::holds_alternative<store::AccessError>(imported));
    EXPECT_EQ(std::get<store::AccessError>(imported).problem, store::AccessProblem::StoreExists);
    EXPECT_EQ(readBytes(program.at("data.mdb")), before);
}

TEST(AccessImport, nothingIsMadeWhileAnotherOperationHoldsTheFolder) {
    TempFolder program;
    store::ProgramFolder folder(program.path());
    auto held = store::ProgramFolderLock::acquire(folder);
    ASSERT_TRUE(std::holds_alternative<store::ProgramFolderLock>(held));
    auto imported = store::importAccessFile(fixture("access2000.mdb"), folder, {});
    ASSERT_TRUE(std::holds_alternative<store::AccessError>(imported));
    EXPECT_EQ(std::get<store::AccessError>(imported).problem, store::AccessProblem::FolderBusy);
    EXPECT_TRUE(std::filesystem::is_empty(program.path()));
}

/// A file that is not a whole Access file, made from a good copy.
struct BrokenFile {
    const char* name;
    std::function<std::string(const std::string& good)> make;
    store::AccessProblem problem;
};

void PrintTo(const BrokenFile& file, std::ostream* out) {
    *out << file.name;
}

class BrokenFileTest : public testing::TestWithParam<BrokenFile> {};

TEST_P(BrokenFileTest, isNamedAndNothingIsMade) {
    TempFolder program, files;
    const std::string good = readBytes(fixture("access2000.mdb"));
    const std::string path = files.write("broken.mdb", GetParam().make(good));
    const std::string before = readBytes(path);
    auto imported = store::importAccessFile(path, store::ProgramFolder(program.path()), {});
    ASSERT_TRUE(std::holds_alternative<store::AccessError>(imported));
    const auto& error = std::get<store::AccessError>(imported);
    EXPECT_EQ(error.problem, GetParam().problem) << error.describe();
    EXPECT_EQ(error.path, path);
    EXPECT_NE(error.describe().find(path), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(program.path()));
    EXPECT_EQ(readBytes(path), before);
}

std::string garbageAfterFirstPage(const std::string& good) {
    std::string bytes = good;
    std::uint32_t state = 12345;
    for (std::size_t i = 4096; i < bytes.size(); ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 16);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFileTest,
    testing::Values(BrokenFile{"cutMidPage", [](const std::string& good) { return good.substr(0, 150000); },
                               store::AccessProblem::Damaged},
                    BrokenFile{"cutAtAPage", [](const std::string& good) { return good.substr(0, 36 * 4096); },
                               store::AccessProblem::Damaged},
                    BrokenFile{"onlyTheFirstPage", [](const std::string& good) { return good.substr(0, 4096); },
                               store::AccessProblem::Damaged},
                    BrokenFile{"garbage", garbageAfterFirstPage, store::AccessProblem::Damaged},
                    BrokenFile{"text", [](const std::string&) { return std::string("name,folder\r\n"); },
                               store::AccessProblem::NotAccessFile},
                    BrokenFile{"empty", [](const std::string&) { return std::string(); },
                               store::AccessProblem::NotAccessFile},
                    BrokenFile{"aStore", [](const std::string& good) { return "SQLite format 3" + good.substr(15); },
                               store::AccessProblem::NotAccessFile}),
    [](const testing::TestParamInfo<BrokenFile>& info) { return info.param.name; });

TEST(AccessImport, aMissingFileIsNamed) {
    TempFolder program;
    auto imported = store::importAccessFile(program.at("gone.mdb"), store::ProgramFolder(program.path()), {});
    ASSERT_TRUE(std::holds_alternative<store::AccessError>(imported));
    EXPECT_EQ(std::get<store::AccessError>(imported).problem, store::AccessProblem::Unreadable);
    EXPECT_TRUE(std::filesystem::is_empty(program.path()));
}

TEST(AccessConversion, theAccessFileIsKeptUnderAFreeNameAndTheStoreTakesItsPlace) {
    TempFolder program;
    store::ProgramFolder folder(program.path());
    const std::string access = readBytes(fixture("access2003.mdb"));
    program.write("data.mdb", access);
    program.write("data.mdb.access", "an earlier conversion's");
    auto rows = store::readAccessStore(program.at("data.mdb"));
    ASSERT_TRUE(std::holds_alternative<store::AccessStoreRows>(rows));
    auto converted = store::convertAccessStore(std::get<store::AccessStoreRows>(rows), folder, {{"C:", "/srv"}});
    ASSERT_TRUE(std::holds_alternative<store::AccessConversion>(converted));
    EXPECT_EQ(std::get<store::AccessConversion>(converted).keptAs, program.at("data.mdb.access.2"));
    EXPECT_EQ(readBytes(program.at("data.mdb.access.2")), access);
    EXPECT_EQ(readBytes(program.at("data.mdb.access")), "an earlier conversion's");
    EXPECT_EQ(tablesOf(folder).lists[0][4], "/srv/site/parts/menu.txt");
}

TEST(AccessConversion, aFailedImportPutsTheAccessFileBack) {
    TempFolder program;
    store::ProgramFolder folder(program.path());
    const std::string access = readBytes(fixture("access2000.mdb"));
    program.write("data.mdb", access);
    // Settings that cannot be read keep the store from being made.
    program.folder("data.ini");
    auto rows = store::readAccessStore(program.at("data.mdb"));
    ASSERT_TRUE(std::holds_alternative<store::AccessStoreRows>(rows));
    auto converted = store::convertAccessStore(std::get<store::AccessStoreRows>(rows), folder, {});
    ASSERT_TRUE(std::holds_alternative<store::AccessError>(converted));
    EXPECT_EQ(std::get<store::AccessError>(converted).problem, store::AccessProblem::StoreNotWritten);
    EXPECT_EQ(readBytes(program.at("data.mdb")), access);
    EXPECT_FALSE(exists(program.at("data.mdb.access")));
}

TEST(AccessFile, onlyAccessFilesHaveTheSignature) {
    TempFolder files;
    EXPECT_TRUE(store::hasAccessSignature(fixture("access2000.mdb")));
    EXPECT_TRUE(store::hasAccessSignature(fixture("access2003.mdb")));
    EXPECT_FALSE(store::hasAccessSignature(files.write("short", "\x00\x01\x00\x00Standard")));
    EXPECT_FALSE(store::hasAccessSignature(files.folder("folder.mdb")));
    EXPECT_FALSE(store::hasAccessSignature(files.at("missing.mdb")));
}

} // namespace
