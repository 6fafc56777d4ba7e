#include "WorkTableRows.h"

namespace collect {

namespace {

constexpr std::string_view kInsertFile = "INSERT INTO データ (名称) VALUES (?) ;";
constexpr std::string_view kRemoveAfter = "DELETE FROM データ WHERE ID > ? ;";
constexpr std::string_view kRemoveAll = "DELETE FROM データ ;";
// The earlier rows are read a few thousand at a time, so that a table of a million rows is
// never held whole.
constexpr std::string_view kEarlierRows = "SELECT ID, 名称, フラグ FROM データ WHERE ID > ? ORDER BY ID LIMIT 4096;";

} // namespace

WorkTableRows::WorkTableRows(store::Store& store) : store_(store), transaction_(store.transaction()) {
    store_.OpenRecordset(kEarlierRows, {lastKept_});
}

bool WorkTableRows::keeps(std::string_view path) {
    store::Cursor* rows = &store_.cursor();
    if (rows->Eof()) {
        rows = &store_.OpenRecordset(kEarlierRows, {lastKept_});
        if (rows->Eof())
            return false;
    }
    if (rows->Fields(2) || rows->Fields(1) != path)
        return false;
    lastKept_ = rows->takeText(0);
    rows->MoveNext();
    return true;
}

void WorkTableRows::removeUnkept() {
    // Emptying the whole table lets SQLite drop its pages at once rather than row by row.
    if (lastKept_ == "0")
        store_.Execute(kRemoveAll);
    else
        store_.Execute(kRemoveAfter, {lastKept_});
}

void WorkTableRows::add(std::string_view path) {
    if (keeping_) {
        if (keeps(path))
            return;
        keeping_ = false;
        removeUnkept();
    }
    store_.Execute(kInsertFile, {path});
}

void WorkTableRows::commit() {
    if (keeping_)
        removeUnkept();
    transaction_.commit();
    store_.OpenRecordset("SELECT 名称 FROM データ WHERE フラグ = 'Folder' ORDER BY ID;");
}

} // namespace collect
