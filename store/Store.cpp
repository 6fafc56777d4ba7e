#include "Store.h"

#include "FileHandle.h"
#include "ProgramFolderLock.h"
#include "StoreInitTemporaries.h"
#include "StoreSettings.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace store {

namespace {

constexpr const char* kTableNames[] = {"リスト", "フォルダ", "一括", "組", "データ"};

constexpr const char* kSchema =
    "CREATE TABLE リスト (ID INTEGER PRIMARY KEY AUTOINCREMENT, 名称 TEXT NOT NULL, "
    "フラグ TEXT, 開始 TEXT, 終了 TEXT, コンテンツ TEXT);"
    "CREATE TABLE フォルダ (名称 TEXT NOT NULL, フォルダ TEXT NOT NULL, フラグ TEXT NOT NULL);"
    "CREATE TABLE 一括 (ID INTEGER PRIMARY KEY AUTOINCREMENT, 名称 TEXT NOT NULL, "
    "フラグ TEXT NOT NULL);"
    "CREATE TABLE 組 (名称 TEXT NOT NULL, フォルダ TEXT NOT NULL);"
    "CREATE TABLE データ (ID INTEGER PRIMARY KEY AUTOINCREMENT, 名称 TEXT NOT NULL, "
    "フラグ TEXT);";

struct Database {
    sqlite3* handle = nullptr;
    ~Database() {
        if (handle != nullptr)
            sqlite3_close_v2(handle);
    }
    sqlite3* release() { return std::exchange(handle, nullptr); }
};

std::string message(sqlite3* handle) {
    return handle != nullptr ? sqlite3_errmsg(handle) : "out of memory";
}

/// Opens and keys the database file; gives the SQLite result code.
int openKeyed(const std::string& path, const std::string& password, int flags, Database& database) {
    int result = sqlite3_open_v2(path.c_str(), &database.handle, flags, nullptr);
    if (result != SQLITE_OK)
        return result;
    result = sqlite3_key(database.handle, password.data(), static_cast<int>(password.size()));
    if (result != SQLITE_OK)
        return result;
    sqlite3_busy_timeout(database.handle, 5000);
    return SQLITE_OK;
}

std::string columnText(sqlite3_stmt* row) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
    return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(row, 0))) : std::string();
}

/// Runs `sql` and hands each row to `onRow`; gives SQLITE_DONE or the failing result code.
int eachRow(sqlite3* handle, const char* sql, const std::function<void(sqlite3_stmt*)>& onRow) {
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
    while (result == SQLITE_OK || result == SQLITE_ROW) {
        result = sqlite3_step(statement);
        if (result == SQLITE_ROW)
            onRow(statement);
    }
    sqlite3_finalize(statement);
    return result;
}

} // namespace

struct Store::Connection {
    sqlite3* handle = nullptr;
    std::string path;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements;

    ~Connection() {
        for (auto& [sql, statement] : statements)
            sqlite3_finalize(statement);
        sqlite3_close_v2(handle);
    }

    /// Throws the refusal of `sql`, whose result code was `result`.
    [[noreturn]] void fail(std::string_view sql, int result, const std::string& text) const {
        // Said as when the store is found locked at opening: the user's remedy is the same.
        if ((result & 0xFF) == SQLITE_BUSY || (result & 0xFF) == SQLITE_LOCKED)
            throw StoreError(StoreOpenError{StoreProblem::InUse, path, text}.describe());
        throw StoreError("the store " + path + " refused \"" + std::string(sql) + "\": " + text);
    }

    [[noreturn]] void fail(std::string_view sql, int result) const { fail(sql, result, message(handle)); }

    void run(std::string_view sql) {
        char* error = nullptr;
        int result = sqlite3_exec(handle, std::string(sql).c_str(), nullptr, nullptr, &error);
        if (result != SQLITE_OK) {
            std::string text = error != nullptr ? error : message(handle);
            sqlite3_free(error);
            fail(sql, result, text);
        }
    }

    /// The prepared statement for `sql`, reset, with `values` bound in order.
    sqlite3_stmt* prepare(std::string_view sql, Values values) {
        auto found = statements.find(sql);
        if (found == statements.end()) {
            sqlite3_stmt* statement = nullptr;
            int result = sqlite3_prepare_v2(handle, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
            if (result != SQLITE_OK)
                fail(sql, result);
            found = statements.emplace(std::string(sql), statement).first;
        }
        sqlite3_stmt* statement = found->second;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(statement))
            throw StoreError("wrong number of values for \"" + std::string(sql) + "\"");
        int index = 1;
        for (std::string_view value : values) {
            int result =
                sqlite3_bind_text(statement, index++, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
            if (result != SQLITE_OK)
                fail(sql, result);
        }
        return statement;
    }
};

std::variant<Store, StoreOpenError> Store::open(const ProgramFolder& folder) {
    std::string path = folder.file(kStoreFileName);
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return StoreOpenError{StoreProblem::Missing, path, std::strerror(errno)};
        return StoreOpenError{StoreProblem::CannotOpen, path, std::strerror(errno)};
    }
    if (!S_ISREG(status.st_mode))
        return StoreOpenError{StoreProblem::CannotOpen, path, "it is not a regular file"};
    // SQLite would take an empty file for a new, empty database.
    if (status.st_size == 0)
        return StoreOpenError{StoreProblem::Damaged, path, "it is empty"};
    auto password = readStorePassword(folder);
    if (auto* error = std::get_if<StoreOpenError>(&password))
        return *error;

    Database database;
    if (openKeyed(path, std::get<std::string>(password), SQLITE_OPEN_READWRITE, database) != SQLITE_OK)
        return StoreOpenError{StoreProblem::CannotOpen, path, message(database.handle)};

    std::set<std::string> found;
    int result = eachRow(database.handle, "SELECT name FROM sqlite_master WHERE type = 'table';",
                         [&](sqlite3_stmt* row) { found.insert(columnText(row)); });
    if (result == SQLITE_BUSY)
        return StoreOpenError{StoreProblem::InUse, path, message(database.handle)};
    if (result == SQLITE_NOTADB)
        return StoreOpenError{StoreProblem::NotAStore, path, message(database.handle)};
    if (result == SQLITE_CORRUPT)
        return StoreOpenError{StoreProblem::Damaged, path, message(database.handle)};
    if (result != SQLITE_DONE)
        return StoreOpenError{StoreProblem::CannotOpen, path, message(database.handle)};
    for (const char* name : kTableNames) {
        if (!found.contains(name))
            return StoreOpenError{StoreProblem::TablesMissing, path, std::string("it has no table ") + name};
    }
    // A store cut short still shows its tables; its lost pages would only fail some later
    // statement, halfway through a task. Checked now, before anything is written.
    std::string firstFinding;
    result = eachRow(database.handle, "PRAGMA quick_check;", [&](sqlite3_stmt* row) {
        if (firstFinding.empty())
            firstFinding = columnText(row);
    });
    if (result == SQLITE_BUSY)
        return StoreOpenError{StoreProblem::InUse, path, message(database.handle)};
    if (result != SQLITE_DONE)
        return StoreOpenError{StoreProblem::Damaged, path, message(database.handle)};
    if (firstFinding != "ok")
        return StoreOpenError{StoreProblem::Damaged, path, firstFinding};
    // SQLite falls back to reading a file that it may not write; every task writes.
    if (sqlite3_db_readonly(database.handle, "main") == 1)
        return StoreOpenError{StoreProblem::ReadOnly, path, "read-only"};
    // SQLite makes its journal beside the store at the first change: a folder that it may not
    // write would fail that change halfway through a task, under a name the user cannot place.
    std::error_code unresolved;
    std::string holder = std::filesystem::canonical(path, unresolved).parent_path().string();
    if (unresolved)
        holder = folder.path();
    if (faccessat(AT_FDCWD, holder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return StoreOpenError{StoreProblem::FolderReadOnly, holder, std::strerror(errno)};
    auto connection = std::make_unique<Connection>();
    connection->handle = database.release();
    connection->path = path;
    return Store(std::move(connection));
}

Store::Store(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

void Store::Execute(std::string_view sql, Values values) {
    sqlite3_stmt* statement = connection_->prepare(sql, values);
    int result = sqlite3_step(statement);
    while (result == SQLITE_ROW)
        result = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (result != SQLITE_DONE)
        connection_->fail(sql, result);
}

Cursor& Store::OpenRecordset(std::string_view sql, Values values) {
    sqlite3_stmt* statement = connection_->prepare(sql, values);
    int columns = sqlite3_column_count(statement);
    std::vector<Cursor::Value> rows;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
                rows.emplace_back(std::nullopt);
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                rows.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
            }
        }
    }
    sqlite3_reset(statement);
    if (result != SQLITE_DONE)
        connection_->fail(sql, result);
    cursor_ = Cursor(columns, std::move(rows));
    return cursor_;
}

Transaction Store::transaction() {
    return Transaction(*this);
}

Transaction::Transaction(Store& store) : store_(&store) {
    store.connection_->run("BEGIN IMMEDIATE;");
}

Transaction::Transaction(Transaction&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}

Transaction::~Transaction() {
    if (store_ != nullptr)
        sqlite3_exec(store_->connection_->handle, "ROLLBACK;", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    if (store_ == nullptr)
        return;
    store_->connection_->run("COMMIT;");
    store_ = nullptr;
}

StoreInitReport initializeStore(const ProgramFolder& folder) {
    StoreInitReport report;
    std::string path = folder.file(kStoreFileName);
    struct stat status {};
    auto held = ProgramFolderLock::acquire(folder);
    if (auto* refusal = std::get_if<LockRefusal>(&held)) {
        // A store in place needs nothing: a start beside a run that holds the folder goes on.
        if (lstat(path.c_str(), &status) == 0)
            return report;
        if (refusal->heldElsewhere)
            throw ProgramFolderBusy(folder.path());
        throw StoreError("cannot use the program folder " + folder.path() + ": " + std::strerror(refusal->error));
    }
    removeStoreInitTemporaries(folder);
    if (lstat(path.c_str(), &status) == 0)
        return report;

    auto password = readStorePassword(folder);
    if (auto* problem = std::get_if<StoreOpenError>(&password)) {
        // Without a store no password is in use yet, so one that a kill of an earlier creation
        // cut short can be replaced; an unreadable file is the user's to look at.
        if (problem->problem != StoreProblem::SettingsMissing &&
            problem->problem != StoreProblem::SettingsWithoutPassword)
            throw StoreError(problem->describe());
        password = writeFreshStoreSettings(folder);
        report.createdSettings = true;
    }
    // Built under a temporary name and linked into place only when complete, so that no
    // half-made store is ever left where the programs look for one. Made for its owner only
    // from the start, since SQLite would make it readable by all.
    std::string building = temporaryPathFor(folder, kStoreFileName);
    FileHandle made(::open(building.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!made.isOpen())
        throw StoreError("cannot create " + path + ": " + std::strerror(errno));
    if (int closeError = made.close(); closeError != 0) {
        unlink(building.c_str());
        throw StoreError("cannot create " + path + ": " + std::strerror(closeError));
    }
    {
        Database database;
        if (openKeyed(building, std::get<std::string>(password), SQLITE_OPEN_READWRITE, database) != SQLITE_OK ||
            sqlite3_exec(database.handle, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::string text = message(database.handle);
            unlink(building.c_str());
            throw StoreError("cannot create " + path + ": " + text);
        }
    }
    if (link(building.c_str(), path.c_str()) != 0) {
        int linkError = errno;
        unlink(building.c_str());
        if (linkError == EEXIST)
            return report;
        throw StoreError("cannot create " + path + ": " + std::strerror(linkError));
    }
    unlink(building.c_str());
    report.createdStore = true;
    return report;
}

} // namespace store
