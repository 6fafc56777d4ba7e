#include "Messages.h"

#include "store/Cp932.h"

#include <cerrno>
#include <cstdio>

namespace tekmiro {

namespace {

constexpr std::size_t kFoldersNamed = 10;

/// A short reason in Japanese for the errors a user can do something about.
std::string reason(int error) {
    switch (error) {
    case 0:
        return "";
    case ENOENT:
        return "（見つかりません）";
    case ENOTDIR:
        return "（途中のフォルダが見つかりません）";
    case EACCES:
    case EPERM:
        return "（アクセスが許可されていません）";
    case EROFS:
        return "（読み取り専用の場所です）";
    case ENOSPC:
    case EDQUOT:
        return "（ディスクの空きが足りません）";
    case EISDIR:
        return "（フォルダです）";
    case EINVAL:
        return "（通常のファイルではありません）";
    case ENAMETOOLONG:
        return "（名前が長すぎます）";
    case EBUSY:
    case ETXTBSY:
        return "（使用中です）";
    default:
        return "（エラー番号 " + std::to_string(error) + "）";
    }
}

} // namespace

std::string fileUnreadableMessage(const std::string& path, int error) {
    return "ファイルを読み込めません：" + path + reason(error);
}

std::string fileNotReplacedMessage(const std::string& path, int error) {
    return "ファイルを更新できません：" + path + reason(error);
}

std::string scratchNotWritableMessage(const std::string& path, int error) {
    return "作業ファイルに書き込めません：" + path + reason(error);
}

std::string foldersUnreadableMessage(const std::vector<std::string>& paths) {
    std::string text = "次のフォルダを読み込めませんでした：";
    for (std::size_t i = 0; i < paths.size() && i < kFoldersNamed; ++i)
        text += "\n" + paths[i];
    if (paths.size() > kFoldersNamed)
        text += "\nほか " + std::to_string(paths.size() - kFoldersNamed) + " 件";
    return text;
}

std::string notEncodableMessage(std::string_view option, char32_t character) {
    std::string text(option);
    text += "にファイルへ書き込めない文字があります：「";
    if (character < 0xD800 || character > 0xDFFF) // a byte that was not text has no glyph to show
        store::appendUtf8(text, character);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    text += "」（";
    text += code;
    text += "）";
    return text;
}

std::string storeFailedMessage(const std::string& detail) {
    return "データベースを読み書きできません：" + detail;
}

} // namespace tekmiro
