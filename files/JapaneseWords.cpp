/*
 * Maps an error number to a short Japanese phrase in one switch, where numbers with a like cause
 * share a phrase and unlisted ones show their digits.
 */
#include "JapaneseWords.h"

#include <cerrno>

namespace files {

std::string describeErrorInJapanese(int error) {
    switch (error) {
    // Sits among the errno cases, so its value must differ from theirs.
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

} // namespace files
