/*
 * Tries to acquire the lock on a program folder and passes it to the caller, or explains the
 * refusal in a message and returns nothing.
 */
#include "ProgramFolderHold.h"

#include "files/JapaneseWords.h"

namespace platform {

std::optional<files::ProgramFolderLock> holdProgramFolder(QWidget* window, Dialogs& dialogs,
                                                          const files::ProgramFolder& folder, const QString& title) {
    auto acquired = files::ProgramFolderLock::acquire(folder);
    // Moved into the returned optional, so the caller becomes the owner of the lock.
    if (auto* lock = std::get_if<files::ProgramFolderLock>(&acquired))
        return std::move(*lock);
    // Reached only when there is no lock; std::get would throw if the result held anything but a
    // refusal.
    const auto& refusal = std::get<files::LockRefusal>(acquired);
    const QString path = QString::fromStdString(refusal.folder);
    // The error text is shown only in the other branch.
    if (refusal.heldElsewhere)
        dialogs.message(window,
                        QStringLiteral("別の処理が実行中です。その処理が終わってから、もう一度実行してください。\n"
                                       "（同じフォルダ %1 のプログラムが更新中です）")
                            .arg(path),
                        title);
    else
        dialogs.message(window,
                        QStringLiteral("プログラムのフォルダ %1 を使えません（%2）。何も変更していません。")
                            .arg(path, QString::fromStdString(files::describeErrorInJapanese(refusal.error))),
                        title);
    return std::nullopt;
}

} // namespace platform
