#include "StoreStartup.h"

namespace platform {

namespace {

QString describe(const store::StoreOpenError& error) {
    const QString path = QString::fromStdString(error.path);
    const QString detail = QString::fromStdString(error.detail);
    switch (error.problem) {
    case store::StoreProblem::Missing:
        return QStringLiteral("データファイル %1 がありません。").arg(path);
    case store::StoreProblem::SettingsMissing:
        return QStringLiteral("データファイルのパスワードを記した設定ファイル %1 がありません。").arg(path);
    case store::StoreProblem::SettingsUnreadable:
    case store::StoreProblem::SettingsWithoutPassword:
        return QStringLiteral("設定ファイル %1 からパスワードを読み取れません（%2）。").arg(path, detail);
    case store::StoreProblem::CannotOpen:
        return QStringLiteral("データファイル %1 を開けません（%2）。").arg(path, detail);
    case store::StoreProblem::NotAStore:
        return QStringLiteral("データファイル %1 を開けません。パスワードが違うか、データファイルではありません。")
            .arg(path);
    case store::StoreProblem::TablesMissing:
        return QStringLiteral("%1 はこのプログラムのデータファイルではありません（%2）。").arg(path, detail);
    case store::StoreProblem::Damaged:
        return QStringLiteral("データファイル %1 が壊れています（%2）。ファイルには手を加えていません。"
                              "バックアップから戻してください。")
            .arg(path, detail);
    case store::StoreProblem::InUse:
        return QStringLiteral(
                   "データファイル %1 はほかのプログラムが使用中です（%2）。終わってからやり直してください。")
            .arg(path, detail);
    case store::StoreProblem::ReadOnly:
        return QStringLiteral("データファイル %1 は読み取り専用のため、書き込めません。").arg(path);
    case store::StoreProblem::FolderReadOnly:
        return QStringLiteral("データファイルのあるフォルダ %1 に書き込めないため、データファイルを使えません（%2）。")
            .arg(path, detail);
    }
    return path;
}

} // namespace

std::optional<store::Store> openStoreAtStart(const store::ProgramFolder& folder, Dialogs& dialogs) {
    auto opened = store::Store::open(folder);
    if (auto* error = std::get_if<store::StoreOpenError>(&opened)) {
        if (error->problem != store::StoreProblem::Missing) {
            dialogs.message(nullptr, describe(*error) + QStringLiteral("\nプログラムを終了します。"), QString());
            return std::nullopt;
        }
        const QString path = QString::fromStdString(error->path);
        if (!dialogs.question(nullptr, describe(*error) + QStringLiteral("\n空のデータファイルをここに作成しますか？"),
                              QString())) {
            dialogs.message(nullptr, QStringLiteral("データファイル %1 がないため、プログラムを終了します。").arg(path),
                            QString());
            return std::nullopt;
        }
        try {
            store::initializeStore(folder);
        } catch (const store::ProgramFolderBusy& busy) {
            dialogs.message(nullptr,
                            QStringLiteral("フォルダ %1 ではほかの処理が実行中のため、データファイルを作成できません。"
                                           "終わってからやり直してください。\nプログラムを終了します。")
                                .arg(QString::fromStdString(busy.folder())),
                            QString());
            return std::nullopt;
        } catch (const store::StoreError& failure) {
            dialogs.message(nullptr,
                            QStringLiteral("データファイルを作成できません（%1）。\nプログラムを終了します。")
                                .arg(QString::fromStdString(failure.what())),
                            QString());
            return std::nullopt;
        }
        opened = store::Store::open(folder);
        if (auto* again = std::get_if<store::StoreOpenError>(&opened)) {
            dialogs.message(nullptr, describe(*again) + QStringLiteral("\nプログラムを終了します。"), QString());
            return std::nullopt;
        }
    }
    return std::move(std::get<store::Store>(opened));
}

} // namespace platform
