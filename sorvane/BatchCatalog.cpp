/*
 * Each method passes its own SQL to the store and keeps nothing between calls, so a reading shows
 * the store as it is at that moment. Names are bound to the `?` places, so a quote in a name
 * cannot break a statement. In 組, 名称 holds the batch's name and フォルダ the name of a member list.
 */
#include "BatchCatalog.h"

#include <algorithm>

namespace sorvane {

std::vector<std::string> BatchCatalog::batchNames() {
    std::vector<std::string> names;
    for (auto& rows = store_.OpenRecordset("SELECT 名称 FROM 一括 ORDER BY ID ;"); !rows.Eof(); rows.MoveNext())
        names.push_back(rows.text(0));
    return names;
}

std::vector<ListEntry> BatchCatalog::lists() {
    std::vector<ListEntry> entries;
    // Without an ORDER BY the order is the database's own, and `markedRows` relies on it when two
    // lists share a name.
    for (auto& rows = store_.OpenRecordset("SELECT 名称,フラグ FROM リスト ;"); !rows.Eof(); rows.MoveNext())
        entries.push_back({rows.text(0), rows.text(1)});
    return entries;
}

std::vector<std::string> BatchCatalog::members(const std::string& batch) {
    std::vector<std::string> names;
    for (auto& rows = store_.OpenRecordset("SELECT フォルダ FROM 組 WHERE 名称 = ? ;", {batch}); !rows.Eof();
         rows.MoveNext())
        names.push_back(rows.text(0));
    return names;
}

void BatchCatalog::addBatch(const std::string& batch) {
    store_.Execute("INSERT INTO 一括 (名称,フラグ) VALUES(?,'html') ;", {batch});
}

void BatchCatalog::addMember(const std::string& batch, const std::string& list) {
    store_.Execute("INSERT INTO 組 (名称,フォルダ) VALUES(?,?) ;", {batch, list});
}

void BatchCatalog::deleteMember(const std::string& batch, const std::string& list) {
    store_.Execute("DELETE FROM 組 WHERE 名称 = ? AND フォルダ = ? ;", {batch, list});
}

void BatchCatalog::deleteBatch(const std::string& batch) {
    store_.Execute("DELETE FROM 一括 WHERE 名称 = ? ;", {batch});
    // Memberships are tied to a batch by name alone; rows left behind would become members of a
    // later batch of the same name.
    store_.Execute("DELETE FROM 組 WHERE 名称 = ? ;", {batch});
}

// With rows A, B, A and the member A, only the first row is marked. A member named twice marks the
// same row again.
std::vector<bool> markedRows(const std::vector<ListEntry>& rows, const std::vector<std::string>& members) {
    std::vector<bool> marked(rows.size(), false);
    for (const std::string& member : members) {
        auto found = std::find_if(rows.begin(), rows.end(), [&](const ListEntry& row) { return row.name == member; });
        if (found != rows.end())
            marked[static_cast<std::size_t>(found - rows.begin())] = true;
    }
    return marked;
}

} // namespace sorvane
