/*
 * The names of the file's lists and batches are gathered into sets first; then the folder rows and
 * the member rows are looked up in them, in that order, and those that find no partner become one
 * line each. Names are compared byte for byte.
 */
#include "UnlinkedAccessRows.h"

#include <set>

namespace platform {

namespace {
QString q(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

QStringList unlinkedAccessRows(const accessdb::AccessStoreRows& rows) {
    std::set<std::string> lists, batches;
    for (const auto& list : rows.lists)
        lists.insert(list.name);
    for (const auto& batch : rows.batches)
        batches.insert(batch.name);
    QStringList unlinked;
    for (const auto& folder : rows.folders) {
        if (!lists.contains(folder.listName))
            unlinked
                << QStringLiteral("フォルダ %1（リスト「%2」がありません）").arg(q(folder.path), q(folder.listName));
    }
    for (const auto& member : rows.members) {
        // A member that lacks both its batch and its list is named once, for the batch. Both names
        // go into one `arg` call, so a "%2" inside a name is not replaced in turn.
        if (!batches.contains(member.batchName))
            unlinked << QStringLiteral("一括更新の組み合わせ「%1」と「%2」（一括更新「%1」がありません）")
                            .arg(q(member.batchName), q(member.listName));
        else if (!lists.contains(member.listName))
            unlinked << QStringLiteral("一括更新の組み合わせ「%1」と「%2」（リスト「%2」がありません）")
                            .arg(q(member.batchName), q(member.listName));
    }
    return unlinked;
}

} // namespace platform
