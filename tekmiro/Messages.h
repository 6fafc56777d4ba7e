#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tekmiro {

inline constexpr std::string_view kCollectedMessage = "ファイル収集完了！！";
inline constexpr std::string_view kNoFilesMessage = "更新対象ファイルがありません";
inline constexpr std::string_view kFinishedMessage = "更新終了！！";
inline constexpr std::string_view kNoRootFolderMessage =
    "フォルダを指定してください\n「>」ボタンで、ページのあるフォルダを選んでから「実行」を押してください";
inline constexpr std::string_view kStartLineRangeMessage =
    "更新開始行には -32768 から 32767 までの数を入力してください";

/// "ファイル収集完了！！", how many pages were collected, and how many symbolic links the collection passed over where
/// it did.
std::string collectedMessage(std::size_t pages, std::size_t linksPassedOver);

/// The question before 元に戻す puts `path` back as it was before its last update.
std::string undoQuestion(const std::string& path);

/// What 元に戻す did: `path` holds again what it held before its last update.
std::string undoneMessage(const std::string& path);

/// "ファイルを読み込めません：<path>" with the reason where one is known.
std::string fileUnreadableMessage(const std::string& path, int error);

/// "ファイルを更新できません：<path>" with the reason where one is known.
std::string fileNotReplacedMessage(const std::string& path, int error);

/// The file at `path` changed after its update was shown, so the update did not write it.
std::string changedSinceShownMessage(const std::string& path);

/// The page that 元に戻す was to put back changed after its Update, so it was left as it is.
std::string changedSinceUpdateMessage(const std::string& path);

/// "ファイルを元に戻せません：<path>" with the reason where one is known.
std::string pageNotRestoredMessage(const std::string& path, int error);

/// "作業ファイルに書き込めません：<path>" with the reason where one is known.
std::string scratchNotWritableMessage(const std::string& path, int error);

/// The folders that a collection could not read, the first few by name.
std::string foldersUnreadableMessage(const std::vector<std::string>& paths);

/// `option` holds `character`, which the page at `path`, in the encoding named `encoding`, cannot hold.
std::string notEncodableMessage(std::string_view option, char32_t character, std::string_view encoding,
                                const std::string& path);

/// The page at `path` is in the encoding named `encoding`, which pages are not written in.
std::string notWrittenMessage(std::string_view encoding, const std::string& path);

/// "データベースを読み書きできません：<detail>".
std::string storeFailedMessage(const std::string& detail);

} // namespace tekmiro
