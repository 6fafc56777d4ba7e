#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

/// One compiled SQL statement of a connection, finalised when it ends. Move-only. Result codes
/// are SQLite's.
class Statement {
public:
    /// An empty statement, to be compiled by `prepare`.
    Statement() = default;

    /// Compiles `sql` for `database` in place of what the statement held; gives the result code.
    int prepare(sqlite3* database, std::string_view sql);

    /// Runs the statement to its next row; gives SQLITE_ROW, SQLITE_DONE or the failing code.
    int step();

    /// Makes the statement ready to run again from the start, with no values bound.
    void reset();

    /// How many `?` the statement holds.
    int parameterCount() const;

    /// Binds `value` as text to the `?` numbered `index` (from 1); gives the result code.
    int bindText(int index, std::string_view value);

    /// How many columns each row has.
    int columnCount() const;

    /// The value of column `column` (from 0) of the current row, as text; nothing for Null.
    std::optional<std::string> column(int column) const;

private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };

    std::unique_ptr<sqlite3_stmt, Finalize> handle_;
};

} // namespace store
