#pragma once

#include <optional>
#include <string>
#include <vector>

namespace store {

/// The result of one query, fixed when the query ran, with a current position: a row, before
/// the first row, or after the last row. Later changes to the tables do not reach it.
class Cursor {
public:
    using Value = std::optional<std::string>; ///< text, or Null

    /// An empty result.
    Cursor() = default;

    /// A result of `columns` columns whose values stand row after row in `values`;
    /// it stands on its first row, or after the last row when it is empty.
    Cursor(int columns, std::vector<Value> values);

    /// After the last row (at once for an empty result).
    bool Eof() const { return rowCount() == 0 || position_ >= rowCount(); }
    /// Before the first row (at once for an empty result).
    bool Bof() const { return rowCount() == 0 || position_ < 0; }

    void MoveNext();
    void MovePrevious();
    void MoveFirst();
    void MoveLast();

    long RecordCount() const { return rowCount(); }

    /// The value of column `column` (from 0) in the current row; throws when not on a row.
    const Value& Fields(int column) const;

    /// The value of column `column` as text, Null read as empty text.
    std::string text(int column) const { return Fields(column).value_or(std::string()); }

    /// As `text`, but the value is moved out and the row keeps Null there: for a caller that
    /// keeps the rows itself, so that they are not held twice.
    std::string takeText(int column);

private:
    /// Where column `column` of the current row stands in `values_`; throws when not on a row.
    std::size_t at(int column) const;
    long rowCount() const { return columns_ == 0 ? 0 : static_cast<long>(values_.size()) / columns_; }

    int columns_ = 0;
    std::vector<Value> values_;
    long position_ = 0;
};

} // namespace store
