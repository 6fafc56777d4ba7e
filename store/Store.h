#pragma once

#include "Cursor.h"
#include "StoreError.h"
#include "files/ProgramFolder.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace files {
class ProgramFolderLock;
}

namespace store {

class Database;
class Transaction;

/// The open connection to `data.mdb` in the program folder, with its one cursor.
///
/// Statements are given word for word with a `?` where a value goes; the values are bound,
/// never joined into the text, so a value holding a quote is plain data. A failing statement
/// throws `StoreError`; one refused because another program holds the store says so in the
/// words of `StoreProblem::InUse`.
class Store {
public:
    using Values = std::initializer_list<std::string_view>;

    /// Opens the store of `folder` with the password from its settings file. A missing file, a
    /// wrong password, a file that is not a store, a damaged, locked or read-only store, or a
    /// folder around it that cannot be written gives an error and leaves the file as it was.
    static std::variant<Store, StoreOpenError> open(const files::ProgramFolder& folder);

    Store(Store&&) noexcept;
    Store& operator=(Store&&) noexcept;
    ~Store();

    /// Runs one INSERT, UPDATE or DELETE; every later statement sees its change.
    void Execute(std::string_view sql, Values values = {});

    /// Runs one SELECT; its result replaces the store's cursor, which is returned.
    Cursor& OpenRecordset(std::string_view sql, Values values = {});

    /// The result of the latest query.
    Cursor& cursor() { return cursor_; }

    /// Groups the following statements into one commit; rolled back unless committed.
    Transaction transaction();

private:
    struct Connection;
    Store(Database database, std::string path);
    friend class Transaction;

    std::unique_ptr<Connection> connection_;
    Cursor cursor_;
};

/// One transaction on a store: committed by `commit`, rolled back when it ends otherwise. Should
/// that rollback fail (as when SQLite runs out of memory), the store's next statement first tries
/// it again and, failing again, throws `StoreError` without running: no later statement joins the
/// changes that were to be undone.
class Transaction {
public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    void commit();

private:
    friend class Store;
    explicit Transaction(Store& store);

    Store* store_;
};

/// What `initializeStore` did.
struct StoreInitReport {
    bool createdSettings = false;
    bool createdStore = false;
};

/// Where `data.mdb` is missing, creates it empty with the five tables, keyed with the password
/// of `data.ini`; a `data.ini` that is missing or names no password is first written anew with
/// a fresh random password. Both files are readable by their owner only. An existing `data.mdb`
/// is never touched, nor the `data.ini` beside it. The program folder is held meanwhile, and
/// what an interrupted creation left there is removed first. Throws `ProgramFolderBusy` when
/// another operation holds the folder, `StoreError` when a file cannot be made.
StoreInitReport initializeStore(const files::ProgramFolder& folder);

/// As `initializeStore`, for a program folder that the caller already holds, as one step of a
/// longer operation.
StoreInitReport initializeStore(const files::ProgramFolder& folder, const files::ProgramFolderLock& held);

} // namespace store
