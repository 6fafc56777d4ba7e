/*
 * Opening runs in stages: a file with an Access signature is first offered for conversion, then
 * the store is opened, and only a missing file leads on to a question, its creation and a second
 * opening. Nothing comes back as soon as a stage fails or is declined. The ways out after the
 * first opening explain themselves in a message before they return.
 */
#include "StoreStartup.h"

#include "AccessStoreOffer.h"

#include "access/AccessFile.h"
#include "store/JapaneseWords.h"

namespace platform {

namespace {

QString describe(const store::StoreOpenError& error) {
    return QString::fromStdString(store::describeInJapanese(error));
}

} // namespace

std::optional<store::Store> openStoreAtStart(const files::ProgramFolder& folder, Dialogs& dialogs) {
    // The offer is made only when the signature is found, and it comes before the opening so that
    // the opening meets the file as the conversion left it.
    if (accessdb::hasAccessSignature(folder.file(files::kStoreFileName)) && !offerAccessConversion(folder, dialogs))
        return std::nullopt;
    auto opened = store::Store::open(folder);
    if (auto* error = std::get_if<store::StoreOpenError>(&opened)) {
        // Only a missing file goes on to creation, so a file that is there but cannot be opened is
        // not initialized over.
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
        // `error` points into the old value of `opened` and must not be used from here on.
        opened = store::Store::open(folder);
        if (auto* again = std::get_if<store::StoreOpenError>(&opened)) {
            dialogs.message(nullptr, describe(*again) + QStringLiteral("\nプログラムを終了します。"), QString());
            return std::nullopt;
        }
    }
    // The store is moved explicitly because it is a part of the local variant, which a plain
    // return would not move from.
    return std::move(std::get<store::Store>(opened));
}

} // namespace platform
