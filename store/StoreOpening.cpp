#include "Store.h"

#include "Database.h"
#include "Statement.h"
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
#include <set>
#include <span>
#include <string>

namespace store {

namespace {

constexpr const char* kTableNames[] = {"リスト", "フォルダ", "一括", "組", "データ"};

/// What a result code of SQLite, met while the store is looked over, says about the store.
struct Diagnosis {
    int result;
    StoreProblem problem;
};

/// Reading the table names is the first use of the password and the first read of the file. A
/// store cut short fails it too: its first page tells more pages than the file holds. Its
/// pages are not all read now (a check of each would cost a run at a million pages a second);
/// a page damaged otherwise fails the statement that meets it, inside its transaction.
constexpr Diagnosis kReadingTables[] = {
    {SQLITE_BUSY, StoreProblem::InUse},
    {SQLITE_NOTADB, StoreProblem::NotAStore},
    {SQLITE_CORRUPT, StoreProblem::Damaged},
};

StoreProblem diagnose(int result, std::span<const Diagnosis> diagnoses, StoreProblem otherwise) {
    for (const Diagnosis& diagnosis : diagnoses) {
        if (diagnosis.result == result)
            return diagnosis.problem;
    }
    return otherwise;
}

/// Runs `sql` and hands the first column of each row to `onRow`; gives SQLITE_DONE or the
/// failing result code.
int eachRow(const Database& database, const char* sql, const std::function<void(const std::string&)>& onRow) {
    Statement statement;
    int result = statement.prepare(database.handle(), sql);
    while (result == SQLITE_OK || result == SQLITE_ROW) {
        result = statement.step();
        if (result == SQLITE_ROW)
            onRow(statement.column(0).value_or(std::string()));
    }
    return result;
}

} // namespace

std::variant<Store, StoreOpenError> Store::open(const files::ProgramFolder& folder) {
    std::string path = folder.file(files::kStoreFileName);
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
    if (!database.openKeyed(path, std::get<std::string>(password)))
        return StoreOpenError{StoreProblem::CannotOpen, path, database.message()};

    std::set<std::string> found;
    int result = eachRow(database, "SELECT name FROM sqlite_master WHERE type = 'table';",
                         [&](const std::string& name) { found.insert(name); });
    if (result != SQLITE_DONE)
        return StoreOpenError{diagnose(result, kReadingTables, StoreProblem::CannotOpen), path, database.message()};
    for (const char* name : kTableNames) {
        if (!found.contains(name))
            return StoreOpenError{StoreProblem::TablesMissing, path, std::string("it has no table ") + name};
    }
    // SQLite falls back to reading a file that it may not write; every task writes.
    if (sqlite3_db_readonly(database.handle(), "main") == 1)
        return StoreOpenError{StoreProblem::ReadOnly, path, "read-only"};
    // SQLite makes its journal beside the store at the first change: a folder that it may not
    // write would fail that change halfway through a task, under a name the user cannot place.
    std::error_code unresolved;
    std::string holder = std::filesystem::canonical(path, unresolved).parent_path().string();
    if (unresolved)
        holder = folder.path();
    if (faccessat(AT_FDCWD, holder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return StoreOpenError{StoreProblem::FolderReadOnly, holder, std::strerror(errno)};
    return Store(std::move(database), std::move(path));
}

} // namespace store
