/*
 * Checks how an encrypted SQLCipher store is created, opened and queried next to its settings
 * file. Each test works in a TempFolder of its own. Creation tests run initializeStore and then
 * compare names, modes and bytes in the folder; opening tests look at the variant from
 * Store::open, which holds either a Store or a StoreOpenError. Opening creates nothing, so
 * initializeStore has to come first; openStore joins the two steps for the cursor and statement
 * tests. Parameterized suites supply older keys, leftovers of interrupted creations and settings
 * texts.
 */
#include "support/TempFolder.h"

#include "files/ProgramFolderLock.h"
#include "store/Store.h"
#include "store/StoreSettings.h"

#include <gtest/gtest.h>

// Has to precede the include: the SQLCipher header declares sqlite3_key only when this macro is
// defined, and one test below calls that function directly.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

using testing_support::readBytes;
using testing_support::TempFolder;

namespace {

// The mask strips the file type and keeps the permission, set-id and sticky bits: a regular file's
// 0100600 becomes 0600. When stat fails, the expectation records it and the zeroed struct gives 0.
unsigned modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Gives every name directly in the folder, so comparing with an exact set also catches a temporary
// file left behind, in whatever order the system lists the entries.
std::set<std::string> namesIn(const TempFolder& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// Throws instead of asserting, because GoogleTest's fatal assertions work only in functions
// returning void; the exception still fails the calling test.
store::Store openStore(const TempFolder& folder) {
    store::initializeStore(files::ProgramFolder(folder.path()));
    auto opened = store::Store::open(files::ProgramFolder(folder.path()));
    if (auto* error = std::get_if<store::StoreOpenError>(&opened))
        throw std::runtime_error(error->describe());
    // std::get on a named variant gives an lvalue, so the move is what hands the Store over rather
    // than asking for a copy.
    return std::move(std::get<store::Store>(opened));
}

// If the store opens after all, the expectation fails and std::get then throws, so a caller never
// compares a made-up problem.
store::StoreProblem openProblem(const TempFolder& folder) {
    auto opened = store::Store::open(files::ProgramFolder(folder.path()));
    EXPECT_TRUE(std::holds_alternative<store::StoreOpenError>(opened));
    return std::get<store::StoreOpenError>(opened).problem;
}

TEST(StoreInit, createsARandomPasswordAndAnEmptyStoreBothForTheirOwnerOnly) {
    TempFolder folder;
    auto report = store::initializeStore(files::ProgramFolder(folder.path()));
    EXPECT_TRUE(report.createdSettings);
    EXPECT_TRUE(report.createdStore);
    std::string settings = readBytes(folder.at("data.ini"));
    // The match covers the whole file, so an extra line fails it. The 64 hex digits are 32 bytes,
    // and the x'...' form makes SQLCipher take them as the key itself.
    EXPECT_TRUE(std::regex_match(settings, std::regex("\\[store\\]\npassword=x'[0-9a-f]{64}'\n"))) << settings;
    EXPECT_EQ(modeOf(folder.at("data.ini")), 0600u);
    EXPECT_EQ(modeOf(folder.at("data.mdb")), 0600u);
    // Creation goes through temporary names; none of them, nor any lock file, may stay.
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"data.ini", "data.mdb"}));
    auto opened = store::Store::open(files::ProgramFolder(folder.path()));
    ASSERT_TRUE(std::holds_alternative<store::Store>(opened));
    auto& store = std::get<store::Store>(opened);
    for (const char* table : {"リスト", "フォルダ", "一括", "組", "データ"})
        EXPECT_TRUE(store.OpenRecordset(std::string("SELECT * FROM ") + table + " ;").Eof()) << table;
}

// By the pattern checked above, only the password varies in a new settings file, so different
// bytes mean different passwords.
TEST(StoreInit, twoNewStoresGetDifferentPasswords) {
    TempFolder first, second;
    store::initializeStore(files::ProgramFolder(first.path()));
    store::initializeStore(files::ProgramFolder(second.path()));
    EXPECT_NE(readBytes(first.at("data.ini")), readBytes(second.at("data.ini")));
}

// The first call finds a password but no store, the second finds both. The CRLF line ends and the
// spaces around the equals sign would be lost if the settings were written anew, hence the
// comparison of bytes.
TEST(StoreInit, aPasswordAlreadyInTheSettingsIsKeptAndKeepsOpeningTheStore) {
    TempFolder folder;
    const std::string settings = "[store]\r\npassword = an older key, any text at all\r\n";
    folder.write("data.ini", settings);
    EXPECT_FALSE(store::initializeStore(files::ProgramFolder(folder.path())).createdSettings);
    std::string storeBytes = readBytes(folder.at("data.mdb"));
    EXPECT_FALSE(store::initializeStore(files::ProgramFolder(folder.path())).createdStore);
    EXPECT_EQ(readBytes(folder.at("data.ini")), settings);
    // A rebuilt store would get a new random salt, so equal bytes show that the second call left
    // it alone.
    EXPECT_EQ(readBytes(folder.at("data.mdb")), storeBytes);
    EXPECT_TRUE(std::holds_alternative<store::Store>(store::Store::open(files::ProgramFolder(folder.path()))));
}

TEST(StoreInit, aNewStoreIsKeyedWithoutKeyDerivation) {
    TempFolder folder;
    store::initializeStore(files::ProgramFolder(folder.path()));
    auto password = store::readStorePassword(files::ProgramFolder(folder.path()));
    ASSERT_TRUE(std::holds_alternative<std::string>(password));
    // SQLCipher ignores the derivation's iteration count for a raw key only: with a single
    // iteration, a password that had been stretched would no longer open the store.
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(folder.at("data.mdb").c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const std::string& key = std::get<std::string>(password);
    EXPECT_EQ(sqlite3_key(database, key.data(), static_cast<int>(key.size())), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, "PRAGMA kdf_iter = 1;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(database);
    sqlite3_close_v2(database);
}

/// A store made before new stores got raw keys, or keyed by hand.
struct OlderKey {
    // Becomes part of the test's name, so it may hold only characters GoogleTest accepts there,
    // and must be unique in the suite.
    const char* name;
    const char* settings;
};

class StoreWithOlderKey : public testing::TestWithParam<OlderKey> {};

// Creates a store under a key given in the settings beforehand, writes a row through one
// connection and reads it back through a second, which has to derive the same key from the same
// text.
TEST_P(StoreWithOlderKey, keepsItsKeyDerivationAndOpens) {
    TempFolder folder;
    folder.write("data.ini", GetParam().settings);
    ASSERT_TRUE(store::initializeStore(files::ProgramFolder(folder.path())).createdStore);
    auto opened = store::Store::open(files::ProgramFolder(folder.path()));
    // The message is evaluated only when the check fails, so std::get does not throw for a store
    // that opened.
    ASSERT_TRUE(std::holds_alternative<store::Store>(opened)) << std::get<store::StoreOpenError>(opened).describe();
    std::get<store::Store>(opened).Execute("INSERT INTO リスト (名称) VALUES ('kept') ;");
    // The second Store is a temporary that lives until the end of the whole expression, long
    // enough for the cursor it lends to answer Eof.
    EXPECT_FALSE(std::get<store::Store>(store::Store::open(files::ProgramFolder(folder.path())))
                     .OpenRecordset("SELECT 名称 FROM リスト ;")
                     .Eof());
}

// Three forms of key: 32 bare hex digits, which without x'...' are an ordinary passphrase; text
// with a space; and x'...' around 6 x 16 = 96 digits, which SQLCipher reads as a 64-digit key
// followed by a 32-digit salt.
INSTANTIATE_TEST_SUITE_P(
    Keys, StoreWithOlderKey,
    testing::Values(OlderKey{"randomKeyOfEarlierBuilds", "[store]\npassword=0123456789abcdef0123456789abcdef\n"},
                    OlderKey{"passwordOfAPerson", "[store]\npassword=correct horse\n"},
                    OlderKey{"rawKeyWithItsSalt", "[store]\npassword=x'0123456789abcdef0123456789abcdef0123456789abcdef"
                                                  "0123456789abcdef0123456789abcdef0123456789abcdef'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lock in `held` lasts to the end of the test, so initializeStore must give up with
// ProgramFolderBusy, and do so before it sweeps leftovers or writes settings.
TEST(StoreInit, aFolderHeldByAnotherOperationIsLeftAsItWas) {
    TempFolder folder;
    folder.write("data.mdb.new-123", "left by a killed creation");
    files::ProgramFolder programFolder(folder.path());
    auto held = files::ProgramFolderLock::acquire(programFolder);
    ASSERT_TRUE(std::holds_alternative<files::ProgramFolderLock>(held));
    try {
        store::initializeStore(programFolder);
        ADD_FAILURE() << "created the store in a folder that another operation holds";
    } catch (const store::ProgramFolderBusy& busy) {
        EXPECT_EQ(busy.folder(), folder.path());
        EXPECT_NE(std::string(busy.what()).find(folder.path()), std::string::npos) << busy.what();
    }
    // The old leftover is still there and no data.ini has appeared. The set also shows that
    // holding the lock puts no file of its own into the folder.
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"data.mdb.new-123"});
}

// Counterpart of the busy folder above: with settings and store both in place, the call returns a
// report with nothing created instead of throwing. The first initializeStore has to run before the
// lock is taken, as it needs the folder itself.
TEST(StoreInit, aStoreInPlaceNeedsNothingWhileAnotherOperationHoldsTheFolder) {
    TempFolder folder;
    files::ProgramFolder programFolder(folder.path());
    store::initializeStore(programFolder);
    std::string before = readBytes(folder.at("data.mdb"));
    auto held = files::ProgramFolderLock::acquire(programFolder);
    ASSERT_TRUE(std::holds_alternative<files::ProgramFolderLock>(held));
    auto report = store::initializeStore(programFolder);
    EXPECT_FALSE(report.createdStore);
    EXPECT_FALSE(report.createdSettings);
    EXPECT_EQ(readBytes(folder.at("data.mdb")), before);
}

/// What a creation killed at some step leaves in the program folder.
struct Interruption {
    const char* name;
    // A plain function pointer, so the cases below can use only lambdas without captures;
    // everything they need comes through `folder`.
    void (*leave)(const TempFolder& folder);
    bool settingsKept; ///< whether the data.ini that was left holds the password to go on with
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Interruption; otherwise a failing case would be shown as raw bytes.
void PrintTo(const Interruption& interruption, std::ostream* os) {
    *os << interruption.name;
}

class InterruptedInit : public testing::TestWithParam<Interruption> {};

// Plants the leftovers, runs initializeStore once and expects exactly the two final files and a
// store that opens with an empty list table, whatever step the creation had reached.
TEST_P(InterruptedInit, theNextInitRemovesTheLeftoversAndFinishesTheStore) {
    TempFolder folder;
    GetParam().leave(folder);
    // Read before initializeStore runs, since that call may replace the file.
    std::string settings = testing_support::exists(folder.at("data.ini")) ? readBytes(folder.at("data.ini")) : "";

    store::initializeStore(files::ProgramFolder(folder.path()));

    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"data.ini", "data.mdb"}));
    // Where the leftover file held no usable password, a new one is written and the old text must
    // not survive, so the bytes are compared only for the other cases.
    if (GetParam().settingsKept) {
        EXPECT_EQ(readBytes(folder.at("data.ini")), settings);
    }
    auto opened = store::Store::open(files::ProgramFolder(folder.path()));
    ASSERT_TRUE(std::holds_alternative<store::Store>(opened)) << std::get<store::StoreOpenError>(opened).describe();
    EXPECT_TRUE(std::get<store::Store>(opened).OpenRecordset("SELECT 名称 FROM リスト ;").Eof());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptedInit,
    testing::Values(Interruption{"olderVersionKilledBeforeWritingItsSettings",
                                 [](const TempFolder& folder) {
                                     // An empty settings file counts as having no password, not as
                                     // a setting to be kept.
                                     folder.write("data.ini", "");
                                     folder.write("data.mdb.new-123", "half a store");
                                 },
                                 false},
                    Interruption{"settingsCutShort",
                                 [](const TempFolder& folder) { folder.write("data.ini", "[store]\npassw"); }, false},
                    Interruption{"killedWhileWritingTheSettings",
                                 [](const TempFolder& folder) { folder.write("data.ini.new-456", "[store]\npass"); },
                                 false},
                    Interruption{"killedWhileBuildingTheStore",
                                 [](const TempFolder& folder) {
                                     // This password is complete, so it must be kept although the
                                     // store for it was only half built; the half store and its
                                     // journal both have to go.
                                     folder.write("data.ini", "[store]\npassword=0123456789abcdef0123456789abcdef\n");
                                     folder.write("data.mdb.new-789", "half a store");
                                     folder.write("data.mdb.new-789-journal", "its journal");
                                 },
                                 true},
                    Interruption{"killedAfterLinkingTheStoreIntoPlace",
                                 [](const TempFolder& folder) {
                                     // Builds a finished store and then adds a second hard link to
                                     // it. Removing data.mdb.new-99 drops only that name; the
                                     // content stays reachable as data.mdb.
                                     store::initializeStore(files::ProgramFolder(folder.path()));
                                     ASSERT_EQ(
                                         link(folder.at("data.mdb").c_str(), folder.at("data.mdb.new-99").c_str()), 0);
                                 },
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// One settings text and the password the reader should find in it.
struct SettingsText {
    const char* name;
    const char* text;
    const char* password; ///< nullptr: none found
};

void PrintTo(const SettingsText& settings, std::ostream* os) {
    *os << settings.name;
}

class StoreSettingsReading : public testing::TestWithParam<SettingsText> {};

// For a null expectation the file does exist, so the problem has to be SettingsWithoutPassword and
// not SettingsMissing.
TEST_P(StoreSettingsReading, findsThePasswordOfSectionStore) {
    TempFolder folder;
    folder.write("data.ini", GetParam().text);
    auto password = store::readStorePassword(files::ProgramFolder(folder.path()));
    if (GetParam().password != nullptr) {
        ASSERT_TRUE(std::holds_alternative<std::string>(password))
            << std::get<store::StoreOpenError>(password).describe();
        EXPECT_EQ(std::get<std::string>(password), GetParam().password);
    } else {
        ASSERT_TRUE(std::holds_alternative<store::StoreOpenError>(password));
        EXPECT_EQ(std::get<store::StoreOpenError>(password).problem, store::StoreProblem::SettingsWithoutPassword);
    }
}

// The cases fix the reader's rules: a byte order mark is skipped, section and key ignore case, and
// spaces are trimmed at the ends but kept inside, so " k 1 " gives "k 1". The section must match
// in full, so [stores] does not count, comment lines are passed over, the last line needs no line
// end, and an empty value is no password.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreSettingsReading,
    testing::Values(SettingsText{"plain", "[store]\npassword=k1\n", "k1"},
                    SettingsText{"byteOrderMark", "\xEF\xBB\xBF[store]\npassword=k1\n", "k1"},
                    SettingsText{"capitalised", "\xEF\xBB\xBF[Store]\r\nPassword=k1\r\n", "k1"},
                    SettingsText{"upperCaseWithSpaces", "[ STORE ]\nPASSWORD = k 1 \n", "k 1"},
                    SettingsText{"afterOtherSectionsAndComments",
                                 "[other]\npassword=no\n; password=no\n[store]\nuser=x\npassword=k1", "k1"},
                    SettingsText{"onlyInAnotherSection", "[stores]\npassword=k1\n", nullptr},
                    SettingsText{"emptyFile", "", nullptr}, SettingsText{"onlyAByteOrderMark", "\xEF\xBB\xBF", nullptr},
                    SettingsText{"emptyPassword", "[store]\npassword=\n", nullptr},
                    SettingsText{"cutShort", "[store]\npassw", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The content is no database at all, yet the name data.mdb being taken is enough for
// initializeStore to leave it as it is.
TEST(StoreInit, neverTouchesAnExistingStore) {
    TempFolder folder;
    std::string notAStore = folder.write("data.mdb", "something the user keeps");
    auto report = store::initializeStore(files::ProgramFolder(folder.path()));
    EXPECT_FALSE(report.createdStore);
    EXPECT_EQ(readBytes(notAStore), "something the user keeps");
}

TEST(StoreOpen, reportsAMissingStoreOrSettingWithoutCreatingAnything) {
    TempFolder folder;
    // Both files are absent here, so this also fixes the order of the checks: the missing store is
    // reported ahead of the missing settings.
    EXPECT_EQ(openProblem(folder), store::StoreProblem::Missing);
    EXPECT_FALSE(testing_support::exists(folder.at("data.mdb")));
    store::initializeStore(files::ProgramFolder(folder.path()));
    std::remove(folder.at("data.ini").c_str());
    EXPECT_EQ(openProblem(folder), store::StoreProblem::SettingsMissing);
}

// SQLCipher cannot tell a wrong key from a file that is no database, as the first page fails to
// decrypt either way; both therefore give NotAStore. The bytes are compared after each attempt to
// show that opening wrote nothing.
TEST(StoreOpen, aWrongPasswordOrAForeignFileChangesNothing) {
    TempFolder folder;
    store::initializeStore(files::ProgramFolder(folder.path()));
    std::string storeBytes = readBytes(folder.at("data.mdb"));
    folder.write("data.ini", "[store]\npassword=wrong\n");
    EXPECT_EQ(openProblem(folder), store::StoreProblem::NotAStore);
    EXPECT_EQ(readBytes(folder.at("data.mdb")), storeBytes);

    // 4096 bytes fill a whole page of SQLite's default size, so the file is refused for its
    // content and not for being short.
    std::string foreign(4096, '\x5a');
    folder.write("data.mdb", foreign);
    folder.write("data.ini", "[store]\npassword=any password\n");
    EXPECT_EQ(openProblem(folder), store::StoreProblem::NotAStore);
    EXPECT_EQ(readBytes(folder.at("data.mdb")), foreign);
}

// The query's rows a, b and c are fixed when the recordset opens. Adding d and deleting b
// afterwards changes neither the walk, which still meets b, nor the count of 3 or the last row c.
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
    // Stepping back from the first row leaves the cursor before the result: Bof holds, Eof does
    // not, and with no current row reading a field throws.
    cursor.MoveFirst();
    cursor.MovePrevious();
    EXPECT_TRUE(cursor.Bof());
    EXPECT_FALSE(cursor.Eof());
    EXPECT_THROW(cursor.Fields(0), std::out_of_range);
}

TEST(Cursor, aTakenValueLeavesNullInItsRow) {
    TempFolder folder;
    auto store = openStore(folder);
    // The text is too long for std::string's inline buffer, so taking it moves a heap allocation;
    // the second column is NULL to cover taking a missing value, which gives an empty string.
    store.Execute("INSERT INTO データ (名称, フラグ) VALUES (?, NULL) ;", {"a long path that is not kept inline"});
    store::Cursor& cursor = store.OpenRecordset("SELECT 名称, フラグ FROM データ ;");
    EXPECT_EQ(cursor.takeText(0), "a long path that is not kept inline");
    EXPECT_FALSE(cursor.Fields(0).has_value());
    EXPECT_EQ(cursor.takeText(1), "");
    cursor.MoveNext();
    EXPECT_THROW(cursor.takeText(0), std::out_of_range);
}

TEST(Cursor, anEmptyResultIsAtBothEndsAtOnce) {
    TempFolder folder;
    auto store = openStore(folder);
    store::Cursor& cursor = store.OpenRecordset("SELECT 名称 FROM データ WHERE フラグ = 'Folder' ORDER BY ID;");
    EXPECT_TRUE(cursor.Eof());
    EXPECT_TRUE(cursor.Bof());
}

// The list table is empty and the data table holds x, so reading x through cursor() proves that it
// follows the second query.
TEST(Store, aLaterQueryReplacesTheCursor) {
    TempFolder folder;
    auto store = openStore(folder);
    store.Execute("INSERT INTO データ (名称) VALUES (?) ;", {"x"});
    store.OpenRecordset("SELECT 名称 FROM リスト ORDER BY ID ;");
    store.OpenRecordset("SELECT 名称 FROM データ ;");
    EXPECT_EQ(store.cursor().text(0), "x");
}

// Bound parameters carry the quotes and the DROP as text: the row is found again by the same name,
// in a table that still exists. Columns not named in the INSERT come back as nullopt.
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

// The inner block ends the transaction object's life without a commit, which rolls the insert
// back. The query must stay outside the block, as the same connection would see its own
// uncommitted row.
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
