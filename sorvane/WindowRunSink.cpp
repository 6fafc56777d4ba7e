#include "WindowRunSink.h"

#include "ReplacementRun.h"

#include "files/JapaneseWords.h"
#include "text/Cp932.h"
#include "text/DisplayPath.h"

#include <QProgressBar>
#include <QStringList>

#include <cerrno>

namespace sorvane {

namespace {

constexpr std::size_t kProblemsShown = 20;

/// The cause of a failed file operation, in the words both programs use.
QString cause(int error) {
    return QString::fromStdString(files::describeErrorInJapanese(error));
}

/// A path as a person should read it, names written in code page 932 included.
QString shownPath(const std::string& path) {
    return QString::fromStdString(text::displayPath(path));
}

} // namespace

WindowRunSink::WindowRunSink(QWidget* window, QProgressBar* bar, platform::Dialogs& dialogs)
    : window_(window), bar_(bar), dialogs_(dialogs), repainter_(window) {}

void WindowRunSink::message(const std::string& text, const std::string& title) {
    dialogs_.message(window_, QString::fromStdString(text), QString::fromStdString(title));
}

void WindowRunSink::contentFileMissing(const std::string& path) {
    dialogs_.message(window_,
                     contentFileMissingMessage(shownPath(path)) + QStringLiteral("\nどのファイルも更新していません。"),
                     messageTitle());
}

void WindowRunSink::contentFileUnreadable(const std::string& path, int error) {
    dialogs_.message(window_,
                     contentFileUnreadableMessage(path, error) + QStringLiteral("\nどのファイルも更新していません。"),
                     messageTitle());
}

QString problemReason(const FileProblem& problem) {
    switch (problem.kind) {
    case FileProblem::Kind::FolderUnreadable:
        if (problem.error == ENOENT)
            return QStringLiteral("フォルダが見つかりません");
        return QStringLiteral("フォルダを読めません（%1）").arg(cause(problem.error));
    case FileProblem::Kind::FileUnreadable:
        return QStringLiteral("読み込めません（%1）").arg(cause(problem.error));
    case FileProblem::Kind::FileNotReplaced:
        return QStringLiteral("書き込めません（%1）").arg(cause(problem.error));
    case FileProblem::Kind::Unterminated:
        return QStringLiteral("更新開始コードの後に更新終了コードがありません");
    case FileProblem::Kind::FolderNotAbsolute:
        return QStringLiteral("フォルダの指定が「/」で始まっていないため、使いませんでした");
    case FileProblem::Kind::LinkNotFollowed:
        return QStringLiteral("シンボリックリンクのため、たどりませんでした");
    case FileProblem::Kind::CopyScratchUnwritable:
        return QStringLiteral("作業ファイル %1 に書き込めません（%2）")
            .arg(shownPath(problem.scratch), cause(problem.error));
    case FileProblem::Kind::HistoryNotKept:
        if (problem.roomNeeded > 0)
            return QStringLiteral("履歴フォルダ %1 の空きが足りないため、このファイルの手前で更新を止めました"
                                  "（あと %2 バイト以上必要です）。これ以降のファイルは更新していません")
                .arg(shownPath(problem.scratch), QString::number(problem.roomNeeded));
        return QStringLiteral("元の内容を履歴フォルダ %1 に保存できません（%2）")
            .arg(shownPath(problem.scratch), cause(problem.error));
    case FileProblem::Kind::EncodingNotWritten:
        return QStringLiteral("文字コード %1 のページは書き換えられません")
            .arg(QString::fromStdString(problem.encoding));
    case FileProblem::Kind::EncodingCannotHold:
        return QStringLiteral("%1の文字「%2」(%3) は、このページの文字コード %4 で書けません")
            .arg(problem.inCodes ? QStringLiteral("更新開始・終了コード") : QStringLiteral("更新内容"),
                 QString::fromUcs4(&problem.character, 1),
                 QString::fromStdString(text::codePointName(problem.character)),
                 QString::fromStdString(problem.encoding));
    case FileProblem::Kind::NotSurelyOnDisk:
        return QStringLiteral("書き換えましたが、ディスクへの書き込みを確かめられませんでした（%1）")
            .arg(cause(problem.error));
    }
    return QString();
}

QString endMessage(const RunCounts& counts) {
    const QString others = QStringLiteral("すでに最新かブロックのないページ：%1 件、更新できなかったページ：%2 件")
                               .arg(counts.untouched)
                               .arg(counts.named);
    if (counts.updated == 0)
        return QStringLiteral("更新終了！！\n更新したページはありません（%1）").arg(others);
    return QStringLiteral("更新終了！！\n更新したページ：%1 件、%2").arg(counts.updated).arg(others);
}

QString messageTitle() {
    return QString::fromUtf8(kMessageTitle.data(), static_cast<int>(kMessageTitle.size()));
}

QString contentFileMissingMessage(const QString& path) {
    return QStringLiteral("更新内容のファイル %1 が見つかりません。\n"
                          "「>」ボタンで更新内容のファイルを選び直してください。")
        .arg(path);
}

QString contentFileUnreadableMessage(const std::string& path, int error) {
    return QStringLiteral("更新内容のファイル %1 を読み込めません（%2）。").arg(shownPath(path), cause(error));
}

void WindowRunSink::contentHasForeignByte(const ForeignByte& foreignByte) {
    dialogs_.message(
        window_,
        QStringLiteral("更新内容のファイル %1 の %2 行目 %3 バイト目にある 0x%4 は、シフトJISの文字ではありません。\n"
                       "どのファイルも更新していません。")
            .arg(shownPath(foreignByte.path), QString::number(foreignByte.line), QString::number(foreignByte.column),
                 QString::number(foreignByte.byte, 16).toUpper().rightJustified(2, QLatin1Char('0'))),
        messageTitle());
}

void WindowRunSink::scratchNotWritable(const std::string& path, int error) {
    dialogs_.message(window_,
                     QStringLiteral("作業ファイル %1 に書き込めません（%2）。\nどのファイルも更新していません。")
                         .arg(shownPath(path), cause(error)),
                     messageTitle());
}

void WindowRunSink::progressRange(int minimum, int maximum) {
    bar_->setRange(minimum, maximum);
    repainter_.tick();
}

void WindowRunSink::progressValue(int value) {
    // The bar paints itself at once whenever what it shows changes, a hundred times a run however
    // short: it takes a value only when the window is drawn anyway, and its last one.
    if (value < bar_->maximum() && !repainter_.due())
        return;
    bar_->setValue(value);
    repainter_.tick();
}

void WindowRunSink::updatedInPlace(const std::vector<std::string>& paths, const std::string& scratch) {
    QString text = QStringLiteral("次のファイルはフォルダに書き込めないため、その場で書き換えました。\n"
                                  "新しい内容は先に作業ファイル %1 に保存しました。\n")
                       .arg(shownPath(scratch));
    std::size_t shown = 0;
    for (const std::string& path : paths) {
        if (shown++ == kProblemsShown) {
            text += QStringLiteral("\nほか %1 件").arg(paths.size() - kProblemsShown);
            break;
        }
        text += QStringLiteral("\n%1").arg(shownPath(path));
    }
    dialogs_.message(window_, text, messageTitle());
}

namespace {

bool namesFolder(const FileProblem& problem) {
    return problem.kind == FileProblem::Kind::FolderUnreadable || problem.kind == FileProblem::Kind::FolderNotAbsolute;
}

/// A heading and the problems under it, the first kProblemsShown of them each with its reason.
QString problemPart(const QString& heading, const std::vector<const FileProblem*>& problems) {
    QString text = heading;
    for (std::size_t shown = 0; shown < problems.size(); ++shown) {
        if (shown == kProblemsShown) {
            text += QStringLiteral("\nほか %1 件").arg(problems.size() - kProblemsShown);
            break;
        }
        text += QStringLiteral("\n%1\n　%2").arg(shownPath(problems[shown]->path), problemReason(*problems[shown]));
    }
    return text;
}

} // namespace

void WindowRunSink::problems(const std::vector<FileProblem>& problems) {
    // A folder is no file that was left as it was: it is told apart, with what to do about it.
    std::vector<const FileProblem*> folders, files;
    for (const FileProblem& problem : problems)
        (namesFolder(problem) ? folders : files).push_back(&problem);
    QStringList parts;
    if (!folders.empty())
        parts << problemPart(QStringLiteral("次のフォルダのファイルは更新していません。"
                                            "フォルダリストのフォルダを確かめてください。\n"),
                             folders);
    if (!files.empty())
        parts << problemPart(QStringLiteral("次のファイルは更新できませんでした。元のまま残っています。\n"), files);
    dialogs_.message(window_, parts.join(QStringLiteral("\n\n")), messageTitle());
}

} // namespace sorvane
