#include "WorkTableRows.h"

namespace collect {

namespace {

constexpr std::string_view kInsertFile = "INSERT INTO データ (名称) VALUES (?) ;";

} // namespace

WorkTableRows::WorkTableRows(store::Store& store) : store_(store), transaction_(store.transaction()) {
    store_.Execute("DELETE FROM データ ;");
}

void WorkTableRows::add(std::string_view path) {
    store_.Execute(kInsertFile, {path});
}

void WorkTableRows::commit() {
    transaction_.commit();
    store_.OpenRecordset("SELECT 名称 FROM データ WHERE フラグ = 'Folder' ORDER BY ID;");
}

} // namespace collect
