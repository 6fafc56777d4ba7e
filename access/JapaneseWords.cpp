/*
 * Words an AccessError in Japanese, one sentence pattern for each problem, as the counterpart of
 * AccessError::describe. A new problem needs a case in both, since each has its own switch and its
 * own fallback.
 */
#include "JapaneseWords.h"

#include "store/JapaneseWords.h"

namespace accessdb {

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
        // An attached store error is worded by the store's own Japanese text, which then replaces
        // the whole sentence, path and detail included.
        return error.storeError ? store::describeInJapanese(*error.storeError)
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
    // Without a matching case the path alone is returned, so the detail is lost here, unlike in
    // the English text.
    return path;
}

} // namespace accessdb
