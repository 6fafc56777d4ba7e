#include "StoredList.h"

void storeList(const store::ProgramFolder& programFolder, const std::string& name,
               const std::vector<std::string>& folders, const std::optional<std::string>& contentFile) {
    store::initializeStore(programFolder);
    auto opened = store::Store::open(programFolder);
    auto& store = std::get<store::Store>(opened);
    store.Execute("INSERT INTO リスト (名称,フラグ) VALUES(?,?) ;", {name, "html"});
    store.Execute("UPDATE リスト SET 開始 = ? WHERE 名称 = ? ;", {"<!-- start -->", name});
    store.Execute("UPDATE リスト SET 終了 = ? WHERE 名称 = ? ;", {"<!-- end -->", name});
    if (contentFile)
        store.Execute("UPDATE リスト SET コンテンツ = ? WHERE 名称 = ? ;", {*contentFile, name});
    for (const std::string& folder : folders)
        store.Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;", {name, folder, "含む"});
}
