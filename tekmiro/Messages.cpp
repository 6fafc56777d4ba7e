/*
 * Builds the Japanese texts shown to the user, one function to a message, with no state and no
 * display of its own. Paths pass through displayPath before they are joined in, and the file
 * messages can end with a reason made from an error code.
 */
#include "Messages.h"

#include "files/JapaneseWords.h"
#include "text/Cp932.h"
#include "text/DisplayPath.h"

namespace tekmiro {

namespace {

constexpr std::size_t kFoldersNamed = 10;

/// The reason in brackets, where one is known.
std::string reason(int error) {
    // Code 0 stands for no known reason and adds nothing, not even empty brackets.
    return error == 0 ? std::string() : "（" + files::describeErrorInJapanese(error) + "）";
}

} // namespace

std::string collectedMessage(std::size_t pages, std::size_t linksPassedOver) {
    std::string text(kCollectedMessage);
    text += "\n収集したページ：" + std::to_string(pages) + " 件";
    // With 3 pages and no links the text ends after the count line; with 2 links a further line
    // reports them.
    if (linksPassedOver > 0)
        text += "\nシンボリックリンク " + std::to_string(linksPassedOver) + " 件はたどらずに飛ばしました。";
    return text;
}

std::string undoQuestion(const std::string& path) {
    return "最後の更新を元に戻し、次のファイルを更新前の内容に戻します。よろしいですか？\n" + text::displayPath(path);
}

std::string undoneMessage(const std::string& path) {
    return "更新前の内容に戻しました：" + text::displayPath(path);
}

std::string fileUnreadableMessage(const std::string& path, int error) {
    return "ファイルを読み込めません：" + text::displayPath(path) + reason(error);
}

std::string fileNotReplacedMessage(const std::string& path, int error) {
    return "ファイルを更新できません：" + text::displayPath(path) + reason(error);
}

std::string changedSinceShownMessage(const std::string& path) {
    return "確認のあとでファイルが変わったため、更新しませんでした。もう一度確認してください：" +
           text::displayPath(path);
}

std::string changedSinceUpdateMessage(const std::string& path) {
    return "更新のあとでファイルが変わったため、元に戻しませんでした：" + text::displayPath(path);
}

std::string pageNotRestoredMessage(const std::string& path, int error) {
    return "ファイルを元に戻せません：" + text::displayPath(path) + reason(error);
}

std::string scratchNotWritableMessage(const std::string& path, int error) {
    return "作業ファイルに書き込めません：" + text::displayPath(path) + reason(error);
}

std::string foldersUnreadableMessage(const std::vector<std::string>& paths) {
    std::string text = "次のフォルダを読み込めませんでした：";
    // Keeps the box to a bounded height. Of 12 folders the first ten are named and the last line
    // counts the other 2; with exactly ten there is no such line.
    for (std::size_t i = 0; i < paths.size() && i < kFoldersNamed; ++i) {
        text += '\n';
        text += text::displayPath(paths[i]);
    }
    if (paths.size() > kFoldersNamed)
        text += "\nほか " + std::to_string(paths.size() - kFoldersNamed) + " 件";
    return text;
}

std::string notEncodableMessage(std::string_view option, char32_t character, std::string_view encoding,
                                const std::string& path) {
    std::string text(option);
    text += "の「";
    // Values from D800 to DFFF are surrogates, which have no valid UTF-8 form. The quotes then
    // stay empty, and the code point name after them still identifies the character.
    if (character < 0xD800 || character > 0xDFFF) // a byte that was not text has no glyph to show
        text::appendUtf8(text, character);
    text += "」（" + text::codePointName(character) + "）は、このページの文字コード ";
    text += encoding;
    text += " で書けません：" + text::displayPath(path);
    return text;
}

std::string notWrittenMessage(std::string_view encoding, const std::string& path) {
    return "文字コード " + std::string(encoding) + " のページは書き換えられません：" + text::displayPath(path);
}

std::string storeFailedMessage(const std::string& detail) {
    // The detail is appended as it comes, since it is not a path.
    return "データベースを読み書きできません：" + detail;
}

} // namespace tekmiro
