/*
 * Leads the user from the old data file to a converted one: a question, the reading of its rows, a
 * choice of folders, the conversion and a closing report. The rows are read before folders are
 * asked for, because the drives and shares to ask about come from them. Each way out that gives
 * false first shows a message ending in kEnding, so the caller has nothing left to explain. Only a
 * finished conversion gives true.
 */
#include "AccessStoreOffer.h"

#include "UnlinkedAccessRows.h"

#include "access/AccessConversion.h"
#include "access/JapaneseWords.h"

namespace platform {

namespace {

// A long list of unmapped paths would make the message taller than the screen.
constexpr std::size_t kPathsShown = 10;

// Starts with a line break, so it can be appended to a message and still stand on a line of its
// own.
const QString kEnding = QStringLiteral("\nプログラムを終了します。");

// Builds the report in up to three parts: the counts, the rows that point at nothing, and the
// paths converted without a chosen folder. The last two appear only when they have entries.
QString summaryOf(const accessdb::AccessConversion& conversion, const QStringList& unlinked) {
    const auto& summary = conversion.summary;
    QString text = QStringLiteral("変換しました。リスト %1 件、フォルダ %2 件、一括更新 %3 件、"
                                  "一括更新の組み合わせ %4 件を取り込みました。\n"
                                  "以前の形式のデータファイルは %5 として残してあります。")
                       .arg(summary.lists)
                       .arg(summary.folders)
                       .arg(summary.batches)
                       .arg(summary.members)
                       .arg(QString::fromStdString(conversion.keptAs));
    if (!unlinked.isEmpty()) {
        text += QStringLiteral("\n\n次の行は何も指していないため、取り込んでも使われません:");
        // At most kPathsShown rows are named and the rest are counted: 13 rows give 10 lines and
        // then a remainder of 3.
        for (qsizetype i = 0; i < unlinked.size() && i < static_cast<qsizetype>(kPathsShown); ++i)
            text += QStringLiteral("\n  ") + unlinked[i];
        if (unlinked.size() > static_cast<qsizetype>(kPathsShown))
            text += QStringLiteral("\n  ほか %1 件").arg(unlinked.size() - static_cast<qsizetype>(kPathsShown));
    }
    if (summary.unmapped.empty())
        return text;
    text += QStringLiteral("\n\n対応するフォルダを選ばなかったため、「\\」を「/」に変えただけのパス:");
    for (std::size_t i = 0; i < summary.unmapped.size() && i < kPathsShown; ++i) {
        const auto& path = summary.unmapped[i];
        // Both values go in through one arg() call, so a path that itself contains "%2" is not
        // taken for the second placeholder.
        text += QStringLiteral("\n  %1（リスト「%2」）")
                    .arg(QString::fromStdString(path.imported), QString::fromStdString(path.listName));
    }
    if (summary.unmapped.size() > kPathsShown)
        text += QStringLiteral("\n  ほか %1 件").arg(summary.unmapped.size() - kPathsShown);
    return text;
}

} // namespace

bool offerAccessConversion(const files::ProgramFolder& folder, Dialogs& dialogs) {
    const QString path = QString::fromStdString(folder.file(files::kStoreFileName));
    // Asked before the rows are read, so a No ends here without any conversion work.
    if (!dialogs.question(nullptr, path + QStringLiteral("\n以前の形式のデータファイルです。変換しますか？"),
                          QString())) {
        dialogs.message(nullptr,
                        QStringLiteral("データファイル %1 は以前の Windows 版の形式（Access）のファイルです。"
                                       "変換しないため、このままでは使えません。ファイルには手を加えていません。")
                                .arg(path) +
                            kEnding,
                        QString());
        return false;
    }
    auto rows = accessdb::readAccessStore(folder.file(files::kStoreFileName));
    if (auto* error = std::get_if<accessdb::AccessError>(&rows)) {
        dialogs.message(nullptr, QString::fromStdString(accessdb::describeInJapanese(*error)) + kEnding, QString());
        return false;
    }
    // A reference into `rows`, which therefore has to stay alive until the report at the end has
    // used it.
    const auto& read = std::get<accessdb::AccessStoreRows>(rows);
    std::vector<accessdb::PrefixMapping> mappings;
    // When no path starts with a drive or share there is nothing to map: the dialog is skipped and
    // the conversion runs with an empty list.
    if (auto roots = read.windowsRoots(); !roots.empty()) {
        auto chosen = dialogs.choosePrefixFolders(nullptr, roots);
        // No value means the dialog was cancelled, which stops everything. An empty list is an
        // answer, and the conversion goes on with it.
        if (!chosen) {
            dialogs.message(
                nullptr,
                QStringLiteral("変換を取りやめました。データファイル %1 には手を加えていません。").arg(path) + kEnding,
                QString());
            return false;
        }
        mappings = std::move(*chosen);
    }
    auto converted = accessdb::convertAccessStore(read, folder, mappings);
    if (auto* error = std::get_if<accessdb::AccessError>(&converted)) {
        dialogs.message(nullptr,
                        QString::fromStdString(accessdb::describeInJapanese(*error)) +
                            QStringLiteral("\n変換していません。データファイル %1 には手を加えていません。").arg(path) +
                            kEnding,
                        QString());
        return false;
    }
    // The unlinked rows are worked out from the rows read earlier, not from the new store.
    dialogs.message(nullptr, summaryOf(std::get<accessdb::AccessConversion>(converted), unlinkedAccessRows(read)),
                    QString());
    return true;
}

} // namespace platform
