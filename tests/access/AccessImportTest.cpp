/*
 * Tests how Access files are read and brought into the program's store, using two fixture files
 * and altered copies of them. Import tests fill a store in a temporary folder and compare its four
 * tables with the rows known to be in the fixtures. Damage tests change bytes of a copy, then
 * expect a named problem, an empty program folder and an untouched source file. The last group
 * runs readers in a child process and checks that a result, an error, a crash or an exceeded limit
 * each reaches the parent as an ordinary return value.
 */
#include "support/TempFolder.h"

#include "access/AccessChildRead.h"
#include "access/AccessConversion.h"
#include "access/AccessFile.h"
#include "access/AccessImport.h"
#include "files/ProgramFolderLock.h"
#include "store/Store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <tuple>

using testing_support::exists;
using testing_support::readBytes;
using testing_support::TempFolder;

namespace {

using Value = std::optional<std::string>;
using Rows = std::vector<std::vector<Value>>;
// Lets the expected rows tell a database null from the empty text "", which is a different value.
const Value kNull = std::nullopt;

std::string fixture(const std::string& name) {
    return std::string(ACCESS_FIXTURES) + "/" + name;
}

// Copies the first `columns` fields of each record, in the order the SQL names them, so that the
// rows stay usable after the cursor and the store are gone.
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

// std::get throws when the store did not open, so a test stops here instead of comparing empty
// tables. Lists and batches come sorted by ID; the other two queries set no order, and the
// expected rows are written in the order in which the store gives them.
StoreTables tablesOf(const files::ProgramFolder& folder) {
    auto opened = store::Store::open(folder);
    auto& store = std::get<store::Store>(opened);
    return {rowsOf(store, "SELECT 名称,フラグ,開始,終了,コンテンツ FROM リスト ORDER BY ID ;", 5),
            rowsOf(store, "SELECT 名称,フォルダ,フラグ FROM フォルダ ;", 3),
            rowsOf(store, "SELECT 名称,フラグ FROM 一括 ORDER BY ID ;", 2),
            rowsOf(store, "SELECT 名称,フォルダ FROM 組 ;", 2)};
}

/// The rows that the fixtures' README lists, with their paths as `mapped` turns them.
StoreTables fixtureRows(const std::function<std::string(std::string)>& mapped) {
    // Tests pick rows by position, so their order matters. The rows include a quote and circled
    // digits in a name, null beside empty text, a folder with an empty list name, and a member
    // naming a list (消えたリスト) that is not among the lists. `mapped` is applied to six paths, two
    // content files and four folders; the empty content path stays as it is.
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

// Uses EXPECT for each table on its own, so a difference in one does not hide differences in the
// others.
void expectTables(const StoreTables& actual, const StoreTables& expected) {
    EXPECT_EQ(actual.lists, expected.lists);
    EXPECT_EQ(actual.folders, expected.folders);
    EXPECT_EQ(actual.batches, expected.batches);
    EXPECT_EQ(actual.members, expected.members);
}

class FixtureImportTest : public testing::TestWithParam<const char*> {
protected:
    // Declared before folder_, which is initialised from its path.
    TempFolder program_;
    files::ProgramFolder folder_{program_.path()};
};

TEST_P(FixtureImportTest, withoutMappingsEveryRowComesOverWithItsSeparatorsTurned) {
    const std::string file = fixture(GetParam());
    // Read before the import, so that the last check can show the source file was not written to.
    const std::string before = readBytes(file);
    auto imported = accessdb::importAccessFile(file, folder_, {});
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessImportSummary>(imported))
        << std::get<accessdb::AccessError>(imported).describe();
    const auto& summary = std::get<accessdb::AccessImportSummary>(imported);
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
    accessdb::AccessImportSettings settings;
    settings.mappings = {
        {"c:", "/srv/c"}, {"C:\\site\\", "/srv/site"}, {"d:\\", "/home/d/"}, {"\\\\SERVER\\share", "/mnt/share"}};
    auto imported = accessdb::importAccessFile(fixture(GetParam()), folder_, settings);
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessImportSummary>(imported));
    // The expected paths come from mapWindowsPath with the same roots spelled and ordered
    // differently, which shows that spelling and order do not change the outcome. The literal
    // paths further down pin the outcome itself.
    expectTables(tablesOf(folder_), fixtureRows([](const std::string& path) {
                     return accessdb::mapWindowsPath(path, {{"C:\\site", "/srv/site"},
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
    // With a mapping for each path and no row left out, the summary has nothing to report.
    EXPECT_FALSE(std::get<accessdb::AccessImportSummary>(imported).namesSomething());
}

TEST_P(FixtureImportTest, nullAndEmptyTextStayApartWhereAStoreKeepsThemApart) {
    // Reads the rows without writing a store, so this checks the reader alone: the second list has
    // an empty content path and the third has none.
    auto rows = accessdb::readAccessStore(fixture(GetParam()));
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessStoreRows>(rows));
    const auto& read = std::get<accessdb::AccessStoreRows>(rows);
    EXPECT_EQ(read.lists[1].contentPath, "");
    EXPECT_EQ(read.lists[2].contentPath, kNull);
    EXPECT_EQ(read.lists[2].startCode, kNull);
    EXPECT_EQ(read.folders[3].listName, "");
    // Each root is listed once, although C: begins four of the fixture's paths.
    EXPECT_EQ(read.windowsRoots(), (std::vector<std::string>{"C:", "D:", "\\\\server\\share"}));
}

// Both files hold the same rows, so one set of expectations serves for either format.
INSTANTIATE_TEST_SUITE_P(Formats, FixtureImportTest, testing::Values("access2000.mdb", "access2003.mdb"));

TEST(AccessImport, intoAnExistingStoreListsAndBatchesOfKnownNamesAreLeftOut) {
    TempFolder program;
    files::ProgramFolder folder(program.path());
    store::initializeStore(folder);
    {
        // The braces destroy this store object before the import works on the same folder.
        auto opened = store::Store::open(folder);
        auto& store = std::get<store::Store>(opened);
        store.Execute("INSERT INTO リスト (名称,フラグ) VALUES('フッター','txt') ;");
        store.Execute("INSERT INTO 一括 (名称,フラグ) VALUES('毎週','html') ;");
    }
    accessdb::AccessImportSettings settings;
    settings.intoExisting = true;
    auto imported = accessdb::importAccessFile(fixture("access2000.mdb"), folder, settings);
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessImportSummary>(imported));
    const auto& summary = std::get<accessdb::AccessImportSummary>(imported);
    using Kind = accessdb::AccessImportSummary::LeftOut::Kind;
    // A name that is already taken keeps out the rows that depend on it as well: the list フッター
    // takes its folder along, and the batch 毎週 takes its member along. That makes four entries
    // from two clashes.
    ASSERT_EQ(summary.leftOut.size(), 4u);
    EXPECT_EQ(summary.leftOut[0].kind, Kind::List);
    EXPECT_EQ(summary.leftOut[0].name, "フッター");
    EXPECT_EQ(summary.leftOut[1].kind, Kind::Folder);
    EXPECT_EQ(summary.leftOut[1].detail, "\\\\server\\share\\www\\");
    EXPECT_EQ(summary.leftOut[2].kind, Kind::Batch);
    EXPECT_EQ(summary.leftOut[3].kind, Kind::Member);
    EXPECT_EQ(summary.leftOut[3].detail, "トップページ更新");
    // The fixture's 4, 4, 2 and 4 rows, each less the one left out.
    EXPECT_EQ(std::make_tuple(summary.lists, summary.folders, summary.batches, summary.members),
              std::make_tuple(3, 3, 1, 3));

    const StoreTables tables = tablesOf(folder);
    ASSERT_EQ(tables.lists.size(), 4u);
    // The row that was there keeps its own flag txt and its nulls; nothing of the fixture's フッター,
    // whose flag is htm, is merged into it. It comes first because it was inserted first and the
    // query sorts by ID.
    EXPECT_EQ(tables.lists[0], (std::vector<Value>{"フッター", "txt", kNull, kNull, kNull}));
    EXPECT_EQ(tables.lists[1][0], "トップページ更新");
    EXPECT_EQ(tables.batches, (Rows{{"毎週", "html"}, {"全部", "html"}}));
    EXPECT_EQ(tables.members.size(), 3u);
}

TEST(AccessImport, aNewStoreIsNotMadeOverOneThatExists) {
    TempFolder program;
    files::ProgramFolder folder(program.path());
    store::initializeStore(folder);
    const std::string before = readBytes(program.at("data.mdb"));
    // The default settings do not ask for an existing store to be filled, so finding one is an
    // error rather than a reason to add to it.
    auto imported = accessdb::importAccessFile(fixture("access2000.mdb"), folder, {});
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessError>(imported));
    EXPECT_EQ(std::get<accessdb::AccessError>(imported).problem, accessdb::AccessProblem::StoreExists);
    EXPECT_EQ(readBytes(program.at("data.mdb")), before);
}

TEST(AccessImport, nothingIsMadeWhileAnotherOperationHoldsTheFolder) {
    TempFolder program;
    files::ProgramFolder folder(program.path());
    // The lock lives in `held` until the test ends, so the import meets a folder that is in use.
    auto held = files::ProgramFolderLock::acquire(folder);
    ASSERT_TRUE(std::holds_alternative<files::ProgramFolderLock>(held));
    auto imported = accessdb::importAccessFile(fixture("access2000.mdb"), folder, {});
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessError>(imported));
    EXPECT_EQ(std::get<accessdb::AccessError>(imported).problem, accessdb::AccessProblem::FolderBusy);
    // Holds while the lock is still held, so neither the refused import nor the lock itself leaves
    // an entry in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(program.path()));
}

/// A file that is not a whole Access file, made from a good copy.
struct BrokenFile {
    // Also serves as the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    // Gets the bytes of the good fixture and returns those to write as the broken file.
    std::function<std::string(const std::string& good)> make;
    accessdb::AccessProblem problem;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it, a failure
// would show the object's raw bytes.
void PrintTo(const BrokenFile& file, std::ostream* out) {
    *out << file.name;
}

class BrokenFileTest : public testing::TestWithParam<BrokenFile> {};

TEST_P(BrokenFileTest, isNamedAndNothingIsMade) {
    // The broken file gets a folder of its own, so that the program folder can be checked for
    // being completely empty.
    TempFolder program, files;
    const std::string good = readBytes(fixture("access2000.mdb"));
    const std::string path = files.write("broken.mdb", GetParam().make(good));
    const std::string before = readBytes(path);
    auto imported = accessdb::importAccessFile(path, files::ProgramFolder(program.path()), {});
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessError>(imported));
    const auto& error = std::get<accessdb::AccessError>(imported);
    EXPECT_EQ(error.problem, GetParam().problem) << error.describe();
    EXPECT_EQ(error.path, path);
    EXPECT_NE(error.describe().find(path), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(program.path()));
    EXPECT_EQ(readBytes(path), before);
}

// Keeps the first 4096 bytes, so the file still passes as an Access file and the damage is met
// only further in. The rest comes from a linear congruential generator with a fixed seed, which
// gives the same bytes on each run; its unsigned arithmetic wraps around by definition.
std::string garbageAfterFirstPage(const std::string& good) {
    std::string bytes = good;
    std::uint32_t state = 12345;
    for (std::size_t i = 4096; i < bytes.size(); ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 16);
    }
    return bytes;
}

// 36 pages end at byte 147456 and 37 at 151552, so cutting at 150000 leaves a partial page, while
// 36 * 4096 leaves whole pages with the rest gone. The cases that keep the first page are Damaged.
// Those whose opening bytes differ are NotAccessFile, including a copy in which only the first 15
// bytes are replaced by the opening of an SQLite file.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFileTest,
    testing::Values(BrokenFile{"cutMidPage", [](const std::string& good) { return good.substr(0, 150000); },
                               accessdb::AccessProblem::Damaged},
                    BrokenFile{"cutAtAPage", [](const std::string& good) { return good.substr(0, 36 * 4096); },
                               accessdb::AccessProblem::Damaged},
                    BrokenFile{"onlyTheFirstPage", [](const std::string& good) { return good.substr(0, 4096); },
                               accessdb::AccessProblem::Damaged},
                    BrokenFile{"garbage", garbageAfterFirstPage, accessdb::AccessProblem::Damaged},
                    BrokenFile{"text", [](const std::string&) { return std::string("name,folder\r\n"); },
                               accessdb::AccessProblem::NotAccessFile},
                    BrokenFile{"empty", [](const std::string&) { return std::string(); },
                               accessdb::AccessProblem::NotAccessFile},
                    BrokenFile{"aStore", [](const std::string& good) { return "SQLite format 3" + good.substr(15); },
                               accessdb::AccessProblem::NotAccessFile}),
    [](const testing::TestParamInfo<BrokenFile>& info) { return info.param.name; });

TEST(AccessImport, aMissingFileIsNamed) {
    TempFolder program;
    // The folder exists but the file does not, which has to be told apart from a file with the
    // wrong contents.
    auto imported = accessdb::importAccessFile(program.at("gone.mdb"), files::ProgramFolder(program.path()), {});
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessError>(imported));
    EXPECT_EQ(std::get<accessdb::AccessError>(imported).problem, accessdb::AccessProblem::Unreadable);
    EXPECT_TRUE(std::filesystem::is_empty(program.path()));
}

TEST(AccessConversion, theAccessFileIsKeptUnderAFreeNameAndTheStoreTakesItsPlace) {
    TempFolder program;
    files::ProgramFolder folder(program.path());
    const std::string access = readBytes(fixture("access2003.mdb"));
    program.write("data.mdb", access);
    // Takes the first name a conversion would use, so the Access file has to go to
    // data.mdb.access.2 and this one must keep its contents.
    program.write("data.mdb.access", "an earlier conversion's");
    // The rows are read before the conversion, because the conversion moves the file they come
    // from.
    auto rows = accessdb::readAccessStore(program.at("data.mdb"));
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessStoreRows>(rows));
    auto converted = accessdb::convertAccessStore(std::get<accessdb::AccessStoreRows>(rows), folder, {{"C:", "/srv"}});
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessConversion>(converted));
    EXPECT_EQ(std::get<accessdb::AccessConversion>(converted).keptAs, program.at("data.mdb.access.2"));
    EXPECT_EQ(readBytes(program.at("data.mdb.access.2")), access);
    EXPECT_EQ(readBytes(program.at("data.mdb.access")), "an earlier conversion's");
    // The mapping replaces only C:, so C:\site\parts\menu.txt becomes /srv/site/parts/menu.txt.
    EXPECT_EQ(tablesOf(folder).lists[0][4], "/srv/site/parts/menu.txt");
}

TEST(AccessConversion, aFailedImportPutsTheAccessFileBack) {
    TempFolder program;
    files::ProgramFolder folder(program.path());
    const std::string access = readBytes(fixture("access2000.mdb"));
    program.write("data.mdb", access);
    // Settings that cannot be read keep the store from being made.
    program.folder("data.ini");
    auto rows = accessdb::readAccessStore(program.at("data.mdb"));
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessStoreRows>(rows));
    // Fails because data.ini is a folder here and cannot be read as a settings file.
    auto converted = accessdb::convertAccessStore(std::get<accessdb::AccessStoreRows>(rows), folder, {});
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessError>(converted));
    EXPECT_EQ(std::get<accessdb::AccessError>(converted).problem, accessdb::AccessProblem::StoreNotWritten);
    // After the failure the Access file must be whole under its old name, with no second copy left
    // under the name for kept files.
    EXPECT_EQ(readBytes(program.at("data.mdb")), access);
    EXPECT_FALSE(exists(program.at("data.mdb.access")));
}

TEST(AccessFile, onlyAccessFilesHaveTheSignature) {
    TempFolder files;
    EXPECT_TRUE(accessdb::hasAccessSignature(fixture("access2000.mdb")));
    EXPECT_TRUE(accessdb::hasAccessSignature(fixture("access2003.mdb")));
    EXPECT_FALSE(accessdb::hasAccessSignature(files.write("short", "\x00\x01\x00\x00Standard")));
    // A folder and a missing path give false as well, not an error.
    EXPECT_FALSE(accessdb::hasAccessSignature(files.folder("folder.mdb")));
    EXPECT_FALSE(accessdb::hasAccessSignature(files.at("missing.mdb")));
}

// --- Damaged counts and lengths ---------------------------------------------------------------
// Copies of the fixtures, both Jet 4 files, with one count or length changed where it lies in the
// file: a data page begins with its row count at byte 12 and the offsets of its rows after it;
// a row begins with its column count and ends with its null mask (one byte for the tables here),
// its variable-length column count and the offsets of those columns, last one first.

constexpr std::size_t kPage = 4096;
// The 16-bit row count; the first row's offset follows two bytes later, at byte 14.
constexpr std::size_t kRowCountAt = 12;
// The next four are byte positions in a table's definition page: its 32-bit row count, 16-bit
// column count and 32-bit index count, then the start of the index entries. The column entries
// follow those, and the column names follow the column entries. With 2 indexes and 5 columns, the
// names begin at 63 + 2 * 12 + 5 * 25 = 212.
constexpr std::size_t kDefinitionRows = 16;
constexpr std::size_t kDefinitionColumns = 45;
constexpr std::size_t kDefinitionIndexes = 51;
constexpr std::size_t kDefinitionColumnsStart = 63;
constexpr std::size_t kIndexEntry = 12;
constexpr std::size_t kColumnEntry = 25;

// Reads the low byte first, so 34 12 gives 0x1234. The casts keep bytes from 0x80 up from turning
// negative where char is signed, which would spoil the upper bits.
unsigned get16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// Low half first: the bytes 78 56 34 12 give 0x12345678.
std::uint32_t get32(const std::string& bytes, std::size_t at) {
    return get16(bytes, at) | static_cast<std::uint32_t>(get16(bytes, at + 2)) << 16;
}

// Overwrites two bytes in place and drops the bits above the lowest 16, so the file keeps its
// length and only the chosen field changes.
void put16(std::string& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xff);
}

// Writes the halves in the order in which get32 reads them.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, value & 0xffff);
    put16(bytes, at + 2, value >> 16);
}

/// The data page of the table リスト: the first page that holds the name of its first list.
std::size_t listPage(const std::string& file) {
    std::string name;
    // Spells the name as the file stores it, in UTF-16 with the low byte first: eight characters,
    // sixteen bytes.
    for (char16_t c : std::u16string_view(u"トップページ更新")) {
        name += static_cast<char>(c & 0xff);
        name += static_cast<char>(c >> 8);
    }
    // Whole-number division rounds the position down to the start of its page: a match at 150000
    // is on page 36, which starts at 147456.
    std::size_t page = file.find(name) / kPage * kPage;
    // The first byte of a page tells its kind, and 1 is a data page. This catches a match on
    // another kind of page, where the offsets used by the damage would mean something else.
    EXPECT_EQ(file[page], 1) << "not a data page";
    return page;
}

/// The first and the last byte of row `row` on the data page at `page`.
struct RowBytes {
    // Both are positions in the whole file, not in the page, and `last` is the row's own final
    // byte.
    std::size_t start, last;

    // The null mask is the single byte at `last`, so the 16-bit count takes the two bytes before
    // it. The offsets lie before the count, counting backwards: column 0 at last - 4, column 4 at
    // last - 12.
    std::size_t variableCount() const { return last - 2; }
    /// Where the offset of variable-length column `column` lies.
    std::size_t variableOffset(unsigned column) const { return last - 4 - 2 * column; }
};

// Rows fill the page from its end towards its start, so row 0 ends at the page's end and each
// later row ends where the one before it starts. For row 2 the start is read from byte 18 and the
// end from byte 16, which holds the start of row 1. The mask keeps the low 13 bits, the offset
// without the bits above it.
RowBytes rowOf(const std::string& file, std::size_t page, unsigned row) {
    std::size_t start = get16(file, page + kRowCountAt + 2 + 2 * row) & 0x1fff;
    std::size_t end = row == 0 ? kPage : get16(file, page + kRowCountAt + 2 * row) & 0x1fff;
    return {page + start, page + end - 1};
}

/// Where the long text header of a row of リスト lies: コンテンツ is its fifth variable-length column.
std::size_t contentHeader(const std::string& file, std::size_t page, unsigned row) {
    // Index 4 is the fifth column, counted from 0. Its stored offset is relative to the start of
    // the row.
    RowBytes bytes = rowOf(file, page, row);
    return bytes.start + get16(file, bytes.variableOffset(4));
}

// A data page holds, at byte 4, the number of the page with its table's definition; multiplied by
// the page size, it becomes a position in the file.
std::size_t definitionPage(const std::string& file) {
    return get32(file, listPage(file) + 4) * kPage;
}

struct DamagedFile {
    const char* name;
    // Edits the bytes in place. It finds its target anew in each file, since the two fixtures need
    // not have their pages in the same places.
    std::function<void(std::string& file)> damage;
};

// Prints the name in place of raw bytes, as for BrokenFile.
void PrintTo(const DamagedFile& file, std::ostream* out) {
    *out << file.name;
}

DamagedFile rowCount(const char* name, unsigned rows) {
    return {name, [rows](std::string& file) { put16(file, listPage(file) + kRowCountAt, rows); }};
}

// Hands `change` the bounds of the first row of リスト. The lambda holds a copy of `change`, as it
// runs long after this function has returned.
DamagedFile firstRow(const char* name, std::function<void(std::string&, const RowBytes&)> change) {
    return {name, [change](std::string& file) { change(file, rowOf(file, listPage(file), 0)); }};
}

// The column count is the first two bytes of a row.
DamagedFile columnCount(const char* name, unsigned columns) {
    return firstRow(name, [columns](std::string& file, const RowBytes& row) { put16(file, row.start, columns); });
}

// Overwrites the eight-byte header of the first list's コンテンツ. The first word holds the length,
// with the kind in its top bits: 0x80000000 for text inside the row, 0x40000000 for text in one
// other row, neither for a chain of pieces. The second word says where the text lies.
DamagedFile longTextHeader(const char* name, std::uint32_t lengthAndKind, std::uint32_t where) {
    return {name, [=](std::string& file) {
                std::size_t header = contentHeader(file, listPage(file), 0);
                put32(file, header, lengthAndKind);
                put32(file, header + 4, where);
            }};
}

// The table has four rows, so 5 is one too many. 1500 offsets would end at byte 3014, inside the
// page but running into the rows, while 0x7fff offsets would not fit on the page at all. A count
// of 16 columns needs a null mask of two bytes instead of one, which shifts where the row's other
// counts are looked for.
const std::vector<DamagedFile> kDamagedFiles{
    rowCount("rowCountBeyondThePage", 0x7fff),
    rowCount("rowCountBeyondTheRows", 1500),
    rowCount("rowCountOneTooMany", 5),
    columnCount("columnCountOverTheMost", 0x100),
    columnCount("columnCountAllOnes", 0xffff),
    columnCount("columnCountTheMost", 0xff),
    columnCount("columnCountWithALongerNullMask", 0x10),
    firstRow("variableCountAllOnes",
             [](std::string& file, const RowBytes& row) { put16(file, row.variableCount(), 0x7fff); }),
    firstRow("variableCountOverTheColumns",
             [](std::string& file, const RowBytes& row) { put16(file, row.variableCount(), 0xff); }),
    firstRow("valueOffsetOutsideTheRow",
             [](std::string& file, const RowBytes& row) { put16(file, row.variableOffset(2), 0x0fff); }),
    firstRow("valueOffsetsBackwards",
             [](std::string& file, const RowBytes& row) {
                 // Puts the second offset one below the first, so the first value would end before
                 // it starts and have a length of -1.
                 put16(file, row.variableOffset(1), get16(file, row.variableOffset(0)) - 1);
             }),
    {"rowOffsetIntoTheOffsets", [](std::string& file) { put16(file, listPage(file) + kRowCountAt + 2, 8); }},
    {"rowOffsetBeyondThePage", [](std::string& file) { put16(file, listPage(file) + kRowCountAt + 2, 0x1fff); }},
    longTextHeader("longTextLongerThanItsRow", 0x80000fff, 0),
    longTextHeader("longTextOnAMissingPage", 0x40000000 | 8, 0xffffff00),
    {"longTextChainCutShort",
     [](std::string& file) {
         std::size_t page = listPage(file);
         std::size_t header = contentHeader(file, page, 0);
         // The chain's first piece is the row of the fourth list, which names no next piece
         // that exists.
         put32(file, header, 0x10000);
         // The page number goes above the low eight bits and the row number into them: row 3 of
         // page 36 gives 36 * 256 + 3 = 9219.
         put32(file, header + 4, static_cast<std::uint32_t>(page / kPage) << 8 | 3);
     }},
    {"longTextSharedByTwoRows",
     [](std::string& file) {
         std::size_t page = listPage(file);
         // Rows 0 and 3 are the lists with a content path, so both have a header to change. Both
         // are pointed at row 2 of the same page, with a length of 8.
         for (unsigned row : {0u, 3u}) {
             std::size_t header = contentHeader(file, page, row);
             put32(file, header, 0x40000000 | 8);
             put32(file, header + 4, static_cast<std::uint32_t>(page / kPage) << 8 | 2);
         }
     }},
    {"definitionColumnCountHigh",
     [](std::string& file) { put16(file, definitionPage(file) + kDefinitionColumns, 0x7fff); }},
    {"definitionColumnNameLong",
     [](std::string& file) {
         std::size_t page = definitionPage(file);
         // The names follow the index and column entries, and each begins with its length; this
         // overwrites the first name's length with 1024.
         put16(file,
               page + kDefinitionColumnsStart + get32(file, page + kDefinitionIndexes) * kIndexEntry +
                   get16(file, page + kDefinitionColumns) * kColumnEntry,
               0x400);
     }},
    {"definitionRowCountHigh",
     [](std::string& file) {
         std::size_t page = definitionPage(file);
         // One more than the rows that exist: the smallest disagreement between the definition and
         // the data pages has to be noticed.
         put32(file, page + kDefinitionRows, get32(file, page + kDefinitionRows) + 1);
     }},
    {"catalogRowCountHigh",
     [](std::string& file) {
         // A data page of MSysObjects, whose definition is on page 2.
         for (std::size_t page = kPage; page < file.size(); page += kPage) {
             // Matches a data page by its first byte and its owner by the definition page number
             // at byte 4. Changing the first match is enough.
             if (file[page] == 1 && get32(file, page + 4) == 2) {
                 put16(file, page + kRowCountAt, 0x7fff);
                 return;
             }
         }
         // Without this, a fixture lacking such a page would go on undamaged, and the later
         // failure would not show why.
         ADD_FAILURE() << "no data page of the catalog";
     }},
};

class DamagedFileTest : public testing::TestWithParam<std::tuple<DamagedFile, const char*>> {};

TEST_P(DamagedFileTest, isNamedAsDamagedAndNothingIsMade) {
    TempFolder program, files;
    // The damage goes into a copy in memory; the fixture on disk is only read.
    std::string bytes = readBytes(fixture(std::get<1>(GetParam())));
    std::get<0>(GetParam()).damage(bytes);
    const std::string path = files.write("damaged.mdb", bytes);

    // The reading's own checks find the damage; the child process is only the second line.
    auto read = accessdb::readAccessStoreInProcess(path);
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessError>(read));
    EXPECT_EQ(std::get<accessdb::AccessError>(read).problem, accessdb::AccessProblem::Damaged)
        << std::get<accessdb::AccessError>(read).describe();

    // The same file once more through the whole import, which must report the same problem and
    // make no store.
    auto imported = accessdb::importAccessFile(path, files::ProgramFolder(program.path()), {});
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessError>(imported));
    const auto& error = std::get<accessdb::AccessError>(imported);
    EXPECT_EQ(error.problem, accessdb::AccessProblem::Damaged) << error.describe();
    EXPECT_EQ(error.path, path);
    EXPECT_TRUE(std::filesystem::is_empty(program.path()));
    EXPECT_EQ(readBytes(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(Counts, DamagedFileTest,
                         testing::Combine(testing::ValuesIn(kDamagedFiles),
                                          testing::Values("access2000.mdb", "access2003.mdb")),
                         [](const testing::TestParamInfo<std::tuple<DamagedFile, const char*>>& info) {
                             // Each damage runs on both fixtures, so the name needs a suffix to
                             // stay unique. The file name itself cannot serve, as GoogleTest does
                             // not allow a dot in a test name.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::string(std::get<1>(info.param)) == "access2000.mdb" ? "_2000" : "_2003");
                         });

TEST(AccessFile, aRowWithMoreColumnsThanItsTableIsReadByTheTablesColumns) {
    // So a row looks that was written before a column was deleted; reading it once walked past
    // the fields of the table's columns.
    TempFolder files;
    // The untouched fixture gives the rows that the altered copy must still yield.
    const auto expected = accessdb::readAccessStoreInProcess(fixture("access2000.mdb"));
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessStoreRows>(expected));
    std::string bytes = readBytes(fixture("access2000.mdb"));
    // The table has six columns. With 7 the null mask still takes one byte, so the rest of the row
    // is found where it was; 16, among the damaged files, would move it.
    columnCount("", 7).damage(bytes);
    auto read = accessdb::readAccessStore(files.write("wider.mdb", bytes));
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessStoreRows>(read));
    EXPECT_EQ(std::get<accessdb::AccessStoreRows>(read), std::get<accessdb::AccessStoreRows>(expected));
}

TEST(AccessFile, aColumnOfTheStoreThatHoldsNoTextIsNotAStoresColumn) {
    // The second column of リスト, 名称, made a column of whole numbers.
    TempFolder files;
    std::string bytes = readBytes(fixture("access2000.mdb"));
    const std::size_t page = definitionPage(bytes);
    // The column entries start after the index entries. One entry further is the second column,
    // and an entry's first byte is the column's type.
    const std::size_t columns = page + kDefinitionColumnsStart + get32(bytes, page + kDefinitionIndexes) * kIndexEntry;
    // Stops the test if the position is off, before some other byte gets changed.
    ASSERT_EQ(bytes[columns + kColumnEntry], 10); // text
    bytes[columns + kColumnEntry] = 4;
    auto read = accessdb::readAccessStore(files.write("numbers.mdb", bytes));
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessError>(read));
    // The file is sound as an Access file and only fails to fit the store's tables, so the problem
    // is not Damaged.
    EXPECT_EQ(std::get<accessdb::AccessError>(read).problem, accessdb::AccessProblem::NotAStoreFile);
    EXPECT_EQ(std::get<accessdb::AccessError>(read).detail, "the column 名称 of its table リスト holds no text");
}

TEST(AccessFile, aDamagedAccessFileInThePlaceOfTheStoreIsNotConverted) {
    TempFolder program;
    files::ProgramFolder folder(program.path());
    std::string bytes = readBytes(fixture("access2003.mdb"));
    columnCount("", 0xffff).damage(bytes);
    program.write("data.mdb", bytes);
    auto rows = accessdb::readAccessStore(program.at("data.mdb"));
    // A conversion needs rows, and the failed reading gives none, so the file in the store's place
    // stays where it is with its bytes unchanged.
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessError>(rows));
    EXPECT_EQ(std::get<accessdb::AccessError>(rows).problem, accessdb::AccessProblem::Damaged);
    EXPECT_EQ(readBytes(program.at("data.mdb")), bytes);
    EXPECT_FALSE(exists(program.at("data.mdb.access")));
}

// --- The child process -------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
// GCC defines the macro above when it builds with AddressSanitizer. The test with a memory limit
// skips itself in that case.
constexpr bool kSanitized = false;
#endif

using ReadResult = std::variant<accessdb::AccessStoreRows, accessdb::AccessError>;

accessdb::AccessStoreRows sampleRows() {
    accessdb::AccessStoreRows rows;
    // Holds values that an encoding could easily confuse or cut: empty text beside null, and a
    // path with a zero byte in it. The explicit length 6 counts C, colon, backslash, a, the zero
    // byte and b; without it the text would end at the zero byte.
    rows.lists = {{"トップ", "html", "<!-- 開始 -->", std::string(), std::nullopt},
                  {"", "", std::nullopt, "end", std::string("C:\\a\0b", 6)}};
    rows.folders = {{"トップ", "C:\\site\\", "含む"}};
    rows.batches = {{"毎週", "html"}, {"全部", ""}};
    rows.members = {{"毎週", "トップ"}};
    return rows;
}

TEST(AccessChildRead, aResultComesBackWholeAndNothingLessIsTakenForIt) {
    // A full result, one without rows, and an error, so both alternatives of the variant and empty
    // tables pass through the encoding.
    const std::vector<ReadResult> results{
        sampleRows(), accessdb::AccessStoreRows{},
        accessdb::AccessError{accessdb::AccessProblem::NotAStoreFile, "ignored", "it has no table 組", {}}};
    for (const ReadResult& result : results) {
        const std::string bytes = accessdb::encodeReadResult(result);
        auto decoded = accessdb::decodeReadResult(bytes, "/the/file.mdb");
        ASSERT_TRUE(decoded);
        if (const auto* error = std::get_if<accessdb::AccessError>(&result)) {
            const auto& back = std::get<accessdb::AccessError>(*decoded);
            EXPECT_EQ(back.problem, error->problem);
            EXPECT_EQ(back.detail, error->detail);
            // The path is not taken from the encoded bytes: "ignored" went in, and the path given
            // to the decoder comes out.
            EXPECT_EQ(back.path, "/the/file.mdb");
        } else {
            EXPECT_EQ(std::get<accessdb::AccessStoreRows>(*decoded), std::get<accessdb::AccessStoreRows>(result));
        }
        // Each shorter beginning, the empty one included, must be refused, and so must one byte
        // too many. A child that dies while writing therefore cannot pass off part of its rows as
        // a complete result.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut)
            EXPECT_FALSE(accessdb::decodeReadResult(bytes.substr(0, cut), "f")) << "cut at " << cut;
        EXPECT_FALSE(accessdb::decodeReadResult(bytes + '\0', "f"));
    }
    // A problem that a reading never gives is not taken from a child either.
    std::string storeExists =
        accessdb::encodeReadResult(accessdb::AccessError{accessdb::AccessProblem::Damaged, "", "x", {}});
    // Byte 5 of an encoded error holds the problem. StoreExists belongs to writing a store, so a
    // reading that claims it is refused, although the bytes are otherwise well formed.
    storeExists[5] = static_cast<char>(accessdb::AccessProblem::StoreExists);
    EXPECT_FALSE(accessdb::decodeReadResult(storeExists, "f"));
}

TEST(AccessChildRead, theChildsResultOrErrorComesThrough) {
    // The reader is passed in, so no file of that name is needed: the test is about the way back
    // from the child, not about Access.
    auto rows =
        accessdb::readInChildProcess("/the/file.mdb", [](const std::string&) -> ReadResult { return sampleRows(); });
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessStoreRows>(rows));
    EXPECT_EQ(std::get<accessdb::AccessStoreRows>(rows), sampleRows());

    // The child reports its error under an altered path. The problem and the detail must come
    // through, but the path must be the one the parent asked for.
    auto error = accessdb::readInChildProcess("/the/file.mdb", [](const std::string& path) -> ReadResult {
        return accessdb::AccessError{
            accessdb::AccessProblem::NotAStoreFile, path + " (child)", "it has no table 組", {}};
    });
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessError>(error));
    EXPECT_EQ(std::get<accessdb::AccessError>(error).problem, accessdb::AccessProblem::NotAStoreFile);
    EXPECT_EQ(std::get<accessdb::AccessError>(error).detail, "it has no table 組");
    EXPECT_EQ(std::get<accessdb::AccessError>(error).path, "/the/file.mdb");
}

struct FailingChild {
    const char* name;
    // Runs in the child, so a crash or an endless loop in it does not touch the test process.
    accessdb::AccessStoreReader reader;
    accessdb::ChildReadLimits limits;
};

void PrintTo(const FailingChild& child, std::ostream* out) {
    *out << child.name;
}

class FailingChildTest : public testing::TestWithParam<FailingChild> {};

TEST_P(FailingChildTest, makesTheFileDamagedAndLeavesThisProcessAlone) {
    // The ten seconds leave ample room for the cases with a limit of one second, yet fail the test
    // if a hanging child were waited for without end.
    const auto started = std::chrono::steady_clock::now();
    auto result = accessdb::readInChildProcess("/the/file.mdb", GetParam().reader, GetParam().limits);
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessError>(result));
    const auto& error = std::get<accessdb::AccessError>(result);
    EXPECT_EQ(error.problem, accessdb::AccessProblem::Damaged) << error.describe();
    EXPECT_EQ(error.path, "/the/file.mdb");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// Sets the time and the size of the result, by default 1048576 bytes, and leaves the memory limit
// at its own default.
accessdb::ChildReadLimits limitsWith(int seconds, std::size_t mostResultBytes = std::size_t{1} << 20) {
    accessdb::ChildReadLimits limits;
    limits.seconds = seconds;
    limits.mostResultBytes = mostResultBytes;
    return limits;
}

// Each case ends without a usable result in a different way. An exit status of 0 is no success
// when no result came. The two endless readers differ in that pause() uses no processor time while
// the spinning one does, so a limit on processor time alone would not stop the first.
INSTANTIATE_TEST_SUITE_P(
    Children, FailingChildTest,
    testing::Values(FailingChild{"segmentationFault",
                                 [](const std::string&) -> ReadResult {
                                     std::raise(SIGSEGV);
                                     // Would be a valid result, so the test fails if the signal
                                     // does not end the child.
                                     return sampleRows();
                                 },
                                 {}},
                    FailingChild{"abort", [](const std::string&) -> ReadResult { std::abort(); }, {}},
                    FailingChild{
                        "throws", [](const std::string&) -> ReadResult { throw std::runtime_error("no"); }, {}},
                    FailingChild{"exitsWithoutAResult", [](const std::string&) -> ReadResult { _exit(0); }, {}},
                    FailingChild{"neverEnds",
                                 [](const std::string&) -> ReadResult {
                                     // pause() returns after a handled signal, hence the loop
                                     // around it.
                                     for (;;)
                                         pause();
                                 },
                                 limitsWith(1)},
                    FailingChild{"spinsForEver",
                                 [](const std::string&) -> ReadResult {
                                     // volatile makes each step an observable effect; the compiler
                                     // may otherwise assume that a loop without effects ends, and
                                     // drop it.
                                     static volatile unsigned long spins = 0;
                                     for (;;)
                                         spins = spins + 1;
                                 },
                                 limitsWith(1)},
                    FailingChild{"givesTooMuch",
                                 [](const std::string&) -> ReadResult {
                                     accessdb::AccessStoreRows rows;
                                     // This text alone is four times the 1024 bytes allowed for
                                     // the result below.
                                     rows.batches.push_back({std::string(4096, 'x'), "html"});
                                     return rows;
                                 },
                                 limitsWith(30, 1024)}),
    [](const testing::TestParamInfo<FailingChild>& info) { return info.param.name; });

TEST(AccessChildRead, aChildThatRunsOutOfMemoryMakesTheFileDamaged) {
    if (kSanitized)
        GTEST_SKIP() << "AddressSanitizer's reservations leave no room for a limit on the address space";
    accessdb::ChildReadLimits limits;
    // 64 MiB for the whole address space of the child. The reader below takes 16 MiB at a time, so
    // its fourth text at the latest cannot fit beside the program itself.
    limits.memoryBytes = std::uint64_t{64} << 20;
    auto result = accessdb::readInChildProcess(
        "/the/file.mdb",
        [](const std::string&) -> ReadResult {
            // Keeps each text alive, so the memory in use only grows and the loop can end only by
            // running out.
            std::vector<std::string> hoard;
            for (;;)
                hoard.emplace_back(std::size_t{16} << 20, 'x');
        },
        limits);
    ASSERT_TRUE(std::holds_alternative<accessdb::AccessError>(result));
    EXPECT_EQ(std::get<accessdb::AccessError>(result).problem, accessdb::AccessProblem::Damaged);
    // The detail has to name memory as the cause, which tells this failure apart from the other
    // ways a child can end.
    EXPECT_NE(std::get<accessdb::AccessError>(result).detail.find("memory"), std::string::npos);
}

} // namespace
