#pragma once

#include "Cursor.h"
#include "ProgramFolder.h"
#include "StoreError.h"

#include <initializer_list>
#include <memory>
#include <string_view>
#include <variant>

namespace store {

class Transaction;

/// The open connection to `data.mdb` in the program folder, with its one cursor.
///
/// Statements are given word for word with a `?` where a value goes; the values are bound,
/// never joined into the text, so a value holding a quote is plain data. A failing statement
/// throws `StoreError`.
class Store {
public:
    using Values = std::initializer_list<std::string_view>;

    /// Opens the store of `folder` with the password from its settings file. A missing file, a
    /// wrong password, a file that is not a store, a damaged, locked or read-only store gives an
    /// error and leaves the file as it was.
    static std::variant<Store, StoreOpenError> open(const ProgramFolder& folder);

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
    explicit Store(std::unique_ptr<Connection> connection);
    friend class Transaction;

    std::unique_ptr<Connection> connection_;
    Cursor cursor_;
};

/// One transaction on a store: committed by `commit`, rolled back when it ends otherwise.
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

/// Creates `data.ini` and an empty `data.mdb` with the five tables where they are missing.
/// An existing `data.mdb` is never touched. Throws `StoreError` when a file cannot be made.
StoreInitReport initializeStore(const ProgramFolder& folder);

} // namespace store
