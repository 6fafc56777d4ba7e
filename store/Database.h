#pragma once

#include <memory>
#include <string>

struct sqlite3;

namespace store {

/// One SQLite connection to a database file, closed when it ends. Move-only. Result codes are
/// SQLite's.
class Database {
public:
    /// No connection yet, to be made by `openKeyed`.
    Database() = default;

    /// Opens the file at `path` for reading and writing and keys it with `password`; a statement
    /// that finds the file locked waits for it a few seconds. Whether the password fits shows only
    /// at the first statement. Gives whether it could; `message` then says why not.
    bool openKeyed(const std::string& path, const std::string& password);

    /// Runs `sql`, one statement or several, without reading any row; gives the result code.
    int execute(const char* sql);

    /// Whether a transaction is open: one begun and neither committed nor rolled back, by a
    /// statement or by SQLite itself after a failure.
    bool inTransaction() const;

    /// What SQLite said of the latest failure.
    std::string message() const;

    sqlite3* handle() const { return handle_.get(); }

private:
    struct Close {
        void operator()(sqlite3* database) const;
    };

    std::unique_ptr<sqlite3, Close> handle_;
};

} // namespace store
