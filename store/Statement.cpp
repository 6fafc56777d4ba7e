/*
 * Owns one compiled SQLite statement and releases it when replaced or destroyed. The caller
 * compiles it, binds values, then steps and reads columns between steps. SQLite's result codes go
 * back unchanged for the caller to judge.
 */
#include "Statement.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace store {

void Statement::Finalize::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

int Statement::prepare(sqlite3* database, std::string_view sql) {
    sqlite3_stmt* compiled = nullptr;
    int result = sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &compiled, nullptr);
    // After a failed compile this stores null, so the previous statement is gone either way.
    handle_.reset(compiled);
    return result;
}

int Statement::step() {
    return sqlite3_step(handle_.get());
}

void Statement::reset() {
    sqlite3_reset(handle_.get());
    sqlite3_clear_bindings(handle_.get());
}

int Statement::parameterCount() const {
    return sqlite3_bind_parameter_count(handle_.get());
}

int Statement::bindText(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end after the call.
    return sqlite3_bind_text(handle_.get(), index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

int Statement::columnCount() const {
    return sqlite3_column_count(handle_.get());
}

std::optional<std::string> Statement::column(int column) const {
    if (sqlite3_column_type(handle_.get(), column) == SQLITE_NULL)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_.get(), column));
    if (text == nullptr)
        return std::string();
    // Asked after the text, whose conversion can change the byte count.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(handle_.get(), column)));
}

} // namespace store
