#include "HistorySetting.h"

#include "RunHistory.h"

#include <charconv>
#include <string>

namespace store {

namespace {

// Settings live in a table of their own, made when first set, so that stores made earlier and
// the tables they share with other programs stay as they are.
constexpr std::string_view kRunsKeptSetting = "履歴の保存数";

bool hasSettingsTable(Store& store) {
    return !store.OpenRecordset("SELECT name FROM sqlite_master WHERE type = 'table' AND name = '設定' ;").Eof();
}

} // namespace

std::size_t runsToKeep(Store& store) {
    if (!hasSettingsTable(store))
        return kDefaultRunsKept;
    auto& cursor = store.OpenRecordset("SELECT 値 FROM 設定 WHERE 名称 = ? ;", {kRunsKeptSetting});
    if (cursor.Eof())
        return kDefaultRunsKept;
    const std::string text = cursor.text(0);
    std::size_t runs = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), runs);
    if (error != std::errc() || end != text.data() + text.size() || runs == 0)
        return kDefaultRunsKept;
    return runs;
}

void setRunsToKeep(Store& store, std::size_t runs) {
    auto transaction = store.transaction();
    store.Execute("CREATE TABLE IF NOT EXISTS 設定 (名称 TEXT PRIMARY KEY, 値 TEXT) ;");
    store.Execute("INSERT OR REPLACE INTO 設定 (名称, 値) VALUES(?, ?) ;",
                  {kRunsKeptSetting, std::to_string(runs > 0 ? runs : 1)});
    transaction.commit();
}

} // namespace store
