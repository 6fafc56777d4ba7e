#include "ErrorText.h"

#include <cerrno>
#include <cstring>

namespace platform {

QString describeError(int error) {
    switch (error) {
    case ENOENT:
        return QStringLiteral("ファイルまたはフォルダがありません");
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが許可されていません");
    case EROFS:
        return QStringLiteral("読み取り専用の場所です");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ディスクの空きが足りません");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます");
    case EISDIR:
        return QStringLiteral("フォルダです");
    case EINVAL:
        return QStringLiteral("通常のファイルではありません");
    case ENOTDIR:
        return QStringLiteral("フォルダではありません");
    case EIO:
        return QStringLiteral("読み書きに失敗しました");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("ほかのプログラムが使用中です");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace platform
