/*
 * Chooses a Japanese sentence for each problem met in opening the store and fills in the path and,
 * for some problems, the detail.
 */
#include "JapaneseWords.h"

namespace store {

std::string describeInJapanese(const StoreOpenError& error) {
    // What the path names depends on the problem: the settings file for the three settings
    // problems, the folder for FolderReadOnly, and otherwise the data file.
    const std::string& path = error.path;
    const std::string& detail = error.detail;
    switch (error.problem) {
    case StoreProblem::Missing:
        return std::string("データファイル ") + path + " がありません。";
    case StoreProblem::SettingsMissing:
        return std::string("データファイルのパスワードを記した設定ファイル ") + path + " がありません。";
    // Both problems share one sentence, and the detail in brackets tells them apart.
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
    // Reached only by a value outside the listed problems; the bare path is then the whole
    // message.
    return path;
}

} // namespace store
