#include "StoredList.h"

namespace sorvane {

std::optional<StoredList> readStoredList(store::Store& store, const std::string& name) {
    store::Cursor& row = store.OpenRecordset("SELECT フラグ,開始,終了,コンテンツ FROM リスト WHERE 名称 = ? ;", {name});
    if (row.Eof())
        return std::nullopt;
    return StoredList{row.text(0), row.text(1), row.text(2), row.Fields(3)};
}

std::vector<FolderRow> readFolderRows(store::Store& store, const std::string& name) {
    store::Cursor& rows = store.OpenRecordset("SELECT フォルダ,フラグ FROM フォルダ WHERE 名称 = ? ;", {name});
    std::vector<FolderRow> folderRows;
    for (; !rows.Eof(); rows.MoveNext())
        folderRows.push_back({rows.text(0), rows.text(1)});
    if (folderRows.empty())
        folderRows.push_back({});
    return folderRows;
}

} // namespace sorvane
