#include "ProgramFolderHold.h"

#include "store/JapaneseWords.h"

namespace platform {

std::optional<store::ProgramFolderLock> holdProgramFolder(QWidget* window, Dialogs& dialogs,
                                                          const store::ProgramFolder& folder, const QString& title) {
    auto acquired = store::ProgramFolderLock::acquire(folder);
    if (auto* lock = std::get_if<store::ProgramFolderLock>(&acquired))
        return std::move(*lock);
    const auto& refusal = std::get<store::LockRefusal>(acquired);
    const QString path = QString::fromStdString(refusal.folder);
    if (refusal.heldElsewhere)
        dialogs.message(window,
                        QStringLiteral("別の処理が実行中です。その処理が終わってから、もう一度実行してください。\n"
                                       "（同じフォルダ %1 のプログラムが更新中です）")
                            .arg(path),
                        title);
    else
        dialogs.message(window,
                        QStringLiteral("プログラムのフォルダ %1 を使えません（%2）。何も変更していません。")
                            .arg(path, QString::fromStdString(store::describeErrorInJapanese(refusal.error))),
                        title);
    return std::nullopt;
}

} // namespace platform
