#include "ListCatalog.h"

namespace sorvane {

namespace {

// The setting lives in a table of its own, made when first set, so that the list table and
// stores made earlier stay as they are.
bool hasEncodingTable(store::Store& store) {
    return !store.OpenRecordset("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'リスト文字コード' ;")
                .Eof();
}

} // namespace

std::vector<std::string> ListCatalog::listNames() {
    std::vector<std::string> names;
    for (auto& rows = store_.OpenRecordset("SELECT 名称 FROM リスト ORDER BY ID ;"); !rows.Eof(); rows.MoveNext())
        names.push_back(rows.text(0));
    return names;
}

std::optional<StoredList> ListCatalog::list(const std::string& name) {
    store::Cursor& row =
        store_.OpenRecordset("SELECT フラグ,開始,終了,コンテンツ FROM リスト WHERE 名称 = ? ;", {name});
    if (row.Eof())
        return std::nullopt;
    return StoredList{row.text(0), row.text(1), row.text(2), row.Fields(3)};
}

std::vector<FolderRow> ListCatalog::folderRows(const std::string& name) {
    store::Cursor& rows = store_.OpenRecordset("SELECT フォルダ,フラグ FROM フォルダ WHERE 名称 = ? ;", {name});
    std::vector<FolderRow> folderRows;
    for (; !rows.Eof(); rows.MoveNext())
        folderRows.push_back({rows.text(0), rows.text(1)});
    if (folderRows.empty())
        folderRows.push_back({});
    return folderRows;
}

void ListCatalog::saveExtension(const std::string& name, const std::string& extension) {
    store_.Execute("UPDATE リスト SET フラグ = ? WHERE 名称 = ? ;", {extension, name});
}

void ListCatalog::saveStartCode(const std::string& name, const std::string& code) {
    store_.Execute("UPDATE リスト SET 開始 = ? WHERE 名称 = ? ;", {code, name});
}

void ListCatalog::saveEndCode(const std::string& name, const std::string& code) {
    store_.Execute("UPDATE リスト SET 終了 = ? WHERE 名称 = ? ;", {code, name});
}

void ListCatalog::saveContentPath(const std::string& name, const std::string& path) {
    store_.Execute("UPDATE リスト SET コンテンツ = ? WHERE 名称 = ? ;", {path, name});
}

text::PageEncoding ListCatalog::undeclaredEncoding(const std::string& name) {
    if (!hasEncodingTable(store_))
        return text::PageEncoding::Cp932;
    store::Cursor& row = store_.OpenRecordset("SELECT 文字コード FROM リスト文字コード WHERE 名称 = ? ;", {name});
    if (row.Eof())
        return text::PageEncoding::Cp932;
    return text::encodingNamed(row.text(0)).value_or(text::PageEncoding::Cp932);
}

void ListCatalog::saveUndeclaredEncoding(const std::string& name, text::PageEncoding encoding) {
    auto transaction = store_.transaction();
    store_.Execute("CREATE TABLE IF NOT EXISTS リスト文字コード (名称 TEXT PRIMARY KEY, 文字コード TEXT) ;");
    store_.Execute("INSERT OR REPLACE INTO リスト文字コード (名称, 文字コード) VALUES(?, ?) ;",
                   {name, std::string(text::encodingWord(encoding))});
    transaction.commit();
}

void ListCatalog::addList(const std::string& name) {
    store_.Execute("INSERT INTO リスト (名称,フラグ) VALUES(?,'html') ;", {name});
}

void ListCatalog::deleteList(const std::string& name) {
    store_.Execute("DELETE FROM リスト WHERE 名称 = ? ;", {name});
    store_.Execute("DELETE FROM フォルダ WHERE 名称 = ? ;", {name});
    if (hasEncodingTable(store_))
        store_.Execute("DELETE FROM リスト文字コード WHERE 名称 = ? ;", {name});
}

void ListCatalog::addFolder(const std::string& name, const std::string& path, const std::string& includeWord) {
    store_.Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;", {name, path, includeWord});
}

void ListCatalog::deleteFolder(const std::string& name, const std::string& path) {
    store_.Execute("DELETE FROM フォルダ WHERE 名称 = ? AND フォルダ = ? ;", {name, path});
}

} // namespace sorvane
