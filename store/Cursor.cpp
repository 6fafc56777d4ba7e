/*
 * Walks a fixed result held as one flat, row-after-row vector; the position stays between -1,
 * before the first row, and the row count, after the last.
 */
#include "Cursor.h"

#include <stdexcept>

namespace store {

Cursor::Cursor(int columns, std::vector<Value> values) : columns_(columns), values_(std::move(values)) {}

void Cursor::MoveNext() {
    if (position_ < rowCount())
        ++position_;
}

void Cursor::MovePrevious() {
    if (position_ >= 0)
        --position_;
}

void Cursor::MoveFirst() {
    if (rowCount() > 0)
        position_ = 0;
}

void Cursor::MoveLast() {
    if (rowCount() > 0)
        position_ = rowCount() - 1;
}

std::size_t Cursor::at(int column) const {
    if (Eof() || Bof() || column < 0 || column >= columns_)
        throw std::out_of_range("no current row, or no such column");
    // With 3 columns, row 2 and column 1 give 2 * 3 + 1 = 7.
    return static_cast<std::size_t>(position_ * columns_ + column);
}

const Cursor::Value& Cursor::Fields(int column) const {
    return values_[at(column)];
}

std::string Cursor::takeText(int column) {
    Value& value = values_[at(column)];
    std::string taken = std::move(value).value_or(std::string());
    // A moved-from optional still holds a string, so the reset is what makes it Null.
    value.reset();
    return taken;
}

} // namespace store
