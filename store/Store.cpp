#include "Store.h"

#include "Database.h"
#include "Statement.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace store {

struct Store::Connection {
    Connection(Database opened, std::string storePath) : database(std::move(opened)), path(std::move(storePath)) {}

    Database database;
    std::string path;
    // Declared after the database, so that they are finalised before it closes.
    std::map<std::string, Statement, std::less<>> statements;
    /// A transaction left uncommitted whose rollback failed, so that it is still open.
    bool abandonedTransaction = false;

    /// Throws the refusal of `sql`, whose result code was `result`.
    [[noreturn]] void fail(std::string_view sql, int result, const std::string& text) const {
        // Said as when the store is found locked at opening: the user's remedy is the same.
        if ((result & 0xFF) == SQLITE_BUSY || (result & 0xFF) == SQLITE_LOCKED)
            throw StoreError(StoreOpenError{StoreProblem::InUse, path, text}.describe());
        throw StoreError("the store " + path + " refused \"" + std::string(sql) + "\": " + text);
    }

    [[noreturn]] void fail(std::string_view sql, int result) const { fail(sql, result, database.message()); }

    /// Rolls back the transaction that a `Transaction` left uncommitted.
    void rollBack() noexcept {
        // A failed statement may have made SQLite roll the whole transaction back already.
        if (database.inTransaction())
            database.execute("ROLLBACK;");
        abandonedTransaction = database.inTransaction();
    }

    /// Before every statement: one run inside an abandoned transaction would be committed or lost
    /// with the changes that were to be undone.
    void finishAbandonedTransaction() {
        if (!abandonedTransaction)
            return;
        rollBack();
        if (abandonedTransaction)
            throw StoreError("the store " + path + " could not undo the unfinished changes of a failed task (" +
                             database.message() + "); nothing more was done: end the program to undo them");
    }

    void run(std::string_view sql) {
        finishAbandonedTransaction();
        int result = database.execute(std::string(sql).c_str());
        if (result != SQLITE_OK)
            fail(sql, result);
    }

    /// The prepared statement for `sql`, reset, with `values` bound in order.
    Statement& prepare(std::string_view sql, Values values) {
        finishAbandonedTransaction();
        auto found = statements.find(sql);
        if (found == statements.end()) {
            Statement statement;
            if (int result = statement.prepare(database.handle(), sql); result != SQLITE_OK)
                fail(sql, result);
            found = statements.emplace(std::string(sql), std::move(statement)).first;
        }
        Statement& statement = found->second;
        statement.reset();
        if (static_cast<int>(values.size()) != statement.parameterCount())
            throw StoreError("wrong number of values for \"" + std::string(sql) + "\"");
        int index = 1;
        for (std::string_view value : values) {
            if (int result = statement.bindText(index++, value); result != SQLITE_OK)
                fail(sql, result);
        }
        return statement;
    }
};

Store::Store(Database database, std::string path)
    : connection_(std::make_unique<Connection>(std::move(database), std::move(path))) {}
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

void Store::Execute(std::string_view sql, Values values) {
    Statement& statement = connection_->prepare(sql, values);
    int result = statement.step();
    while (result == SQLITE_ROW)
        result = statement.step();
    statement.reset();
    if (result != SQLITE_DONE)
        connection_->fail(sql, result);
}

Cursor& Store::OpenRecordset(std::string_view sql, Values values) {
    Statement& statement = connection_->prepare(sql, values);
    int columns = statement.columnCount();
    std::vector<Cursor::Value> rows;
    int result;
    while ((result = statement.step()) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column)
            rows.push_back(statement.column(column));
    }
    statement.reset();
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
        store_->connection_->rollBack();
}

void Transaction::commit() {
    if (store_ == nullptr)
        return;
    store_->connection_->run("COMMIT;");
    store_ = nullptr;
}

} // namespace store
