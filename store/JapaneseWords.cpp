#include "JapaneseWords.h"

#include <cerrno>

namespace store {

std::string describeErrorInJapanese(int error) {
    switch (error) {
    case kFileSwapped:
        return "読み込み中に別のファイルかリンクに置き換えられました";
    case ELOOP:
        return "シンボリックリンクのため、たどりません";
    case ENOENT:
        return "見つかりません";
    case ENOTDIR:
        return "途中のフォルダが見つかりません";
    case EACCES:
    case EPERM:
        return "アクセスが許可されていません";
    case EROFS:
        return "読み取り専用の場所です";
    case ENOSPC:
    case EDQUOT:
        return "ディスクの空きが足りません";
    case EFBIG:
        return "ファイルが大きすぎます";
    case EISDIR:
        return "フォルダです";
    case EINVAL:
        return "通常のファイルではありません";
    case ENAMETOOLONG:
        return "名前が長すぎます";
    case EIO:
        return "読み書きに失敗しました";
    case EBUSY:
    case ETXTBSY:
        return "使用中です";
    default:
        return "エラー番号 " + std::to_string(error);
    }
}

std::string describeInJapanese(const StoreOpenError& error) {
    const std::string& path = error.path;
    const std::string& detail = error.detail;
    switch (error.problem) {
    case StoreProblem::Missing:
        return std::string("データファイル ") + path + " がありません。";
    case StoreProblem::SettingsMissing:
        return std::string("データファイルのパスワードを記した設定ファイル ") + path + " がありません。";
    case StoreProblem::SettingsUnreadable:
    case StoreProblem::SettingsWithoutPassword:
        return std::string("設定ファイル ") + path + " からパスワードを読み取れません（" + detail + "）。";
    case StoreProblem::CannotOpen:
        return std::string("データファイル ") + path + " を開けません（" + detail + "）。";
    case StoreProblem::NotAStore:
        return std::string("データファイル ") + path +
               " を開けません。パスワードが違うか、データファイルではありません。";
    case StoreProblem::TablesMissing:
        return path + " はこのプログラムのデータファイルではありません（" + detail + "）。";
    case StoreProblem::Damaged:
        return std::string("データファイル ") + path + " が壊れています（" + detail +
               "）。ファイルには手を加えていません。バックアップから戻してください。";
    case StoreProblem::InUse:
        return std::string("データファイル ") + path + " はほかのプログラムが使用中です（" + detail +
               "）。終わってからやり直してください。";
    case StoreProblem::ReadOnly:
        return std::string("データファイル ") + path + " は読み取り専用のため、書き込めません。";
    case StoreProblem::FolderReadOnly:
        return std::string("データファイルのあるフォルダ ") + path +
               " に書き込めないため、データファイルを使えません（" + detail + "）。";
    }
    return path;
}

std::string describeInJapanese(const AccessError& error) {
    const std::string& path = error.path;
    const std::string& detail = error.detail;
    switch (error.problem) {
    case AccessProblem::NotAccessFile:
        return path + " は Access のデータファイルではありません。";
    case AccessProblem::Unreadable:
        return std::string("ファイル ") + path + " を読み込めません（" + detail + "）。";
    case AccessProblem::Damaged:
        return std::string("以前の形式のデータファイル ") + path + " が壊れています（" + detail +
               "）。ファイルには手を加えていません。";
    case AccessProblem::NotAStoreFile:
        return path + " はこのプログラムの以前の形式のデータファイルではありません（" + detail + "）。";
    case AccessProblem::StoreExists:
        return std::string("データファイル ") + path + " がすでにあります。";
    case AccessProblem::StoreUnusable:
        return error.storeError ? describeInJapanese(*error.storeError)
                                : std::string("データファイル ") + path + " を開けません（" + detail + "）。";
    case AccessProblem::FolderBusy:
        return std::string("フォルダ ") + path + " ではほかの処理が実行中です。終わってからやり直してください。";
    case AccessProblem::FolderUnusable:
        return std::string("プログラムのフォルダ ") + path + " を使えません（" + detail + "）。";
    case AccessProblem::StoreNotWritten:
        return std::string("データファイル ") + path + " に書き込めません（" + detail + "）。";
    case AccessProblem::CannotKeepFile:
        return std::string("以前の形式のデータファイルを ") + path + " として残せません（" + detail + "）。";
    }
    return path;
}

} // namespace store
