/*
 * Opens, keys and closes an SQLCipher connection through sqlite3 calls; openKeyed must succeed
 * before statements are run.
 */
#include "Database.h"

// Must come before the include: the header declares sqlite3_key only when this is defined.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace store {

void Database::Close::operator()(sqlite3* database) const {
    sqlite3_close_v2(database);
}

bool Database::openKeyed(const std::string& path, const std::string& password) {
    sqlite3* opened = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
    int result = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
    // Kept even when the opening failed: it holds SQLite's reason.
    handle_.reset(opened);
    if (result != SQLITE_OK)
        return false;
    if (sqlite3_key(opened, password.data(), static_cast<int>(password.size())) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(opened, 5000);
    return true;
}

int Database::execute(const char* sql) {
    return sqlite3_exec(handle_.get(), sql, nullptr, nullptr, nullptr);
}

bool Database::inTransaction() const {
    return sqlite3_get_autocommit(handle_.get()) == 0;
}

std::string Database::message() const {
    // sqlite3_open_v2 leaves a null handle when it cannot allocate the connection.
    return handle_ != nullptr ? sqlite3_errmsg(handle_.get()) : "out of memory";
}

} // namespace store
