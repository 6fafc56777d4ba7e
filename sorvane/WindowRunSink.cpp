#include "WindowRunSink.h"

#include "ReplacementRun.h"

#include "store/Cp932.h"
#include "store/DisplayPath.h"
#include "store/JapaneseWords.h"

#include <QProgressBar>

namespace sorvane {

namespace {

constexpr int kProblemsShown = 20;

/// The cause of a failed file operation, in the words both programs use.
QString cause(int error) {
    return QString::fromStdString(store::describeErrorInJapanese(error));
}

/// A path as a person should read it, names written in code page 932 included.
QString shownPath(const std::string& path) {
    return QString::fromStdString(store::displayPath(path));
}

} // namespace

WindowRunSink::WindowRunSink(QWidget* window, QProgressBar* bar, platform::Dialogs& dialogs)
    : window_(window), bar_(bar), dialogs_(dialogs) {}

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
                 QString::fromStdString(store::codePointName(problem.character)),
                 QString::fromStdString(problem.encoding));
    case FileProblem::Kind::NotSurelyOnDisk:
        return QStringLiteral("書き換えましたが、ディスクへの書き込みを確かめられませんでした（%1）")
            .arg(cause(problem.error));
    }
    return QString();
}

QString messageTitle() {
    return QString::fromUtf8(kMessageTitle.data(), static_cast<int>(kMessageTitle.size()));
}

QString contentFileMissingMessage(const QString& path) {
    return QStringLiteral("更新内容のファイル %1 が見つかりません。").arg(path);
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
    bar_->setValue(value);
    repainter_.tick();
}

void WindowRunSink::updatedInPlace(const std::vector<std::string>& paths, const std::string& scratch) {
    QString text = QStringLiteral("次のファイルはフォルダに書き込めないため、その場で書き換えました。\n"
                                  "新しい内容は先に作業ファイル %1 に保存しました。\n")
                       .arg(shownPath(scratch));
    int shown = 0;
    for (const std::string& path : paths) {
        if (shown++ == kProblemsShown) {
            text += QStringLiteral("\nほか %1 件").arg(paths.size() - kProblemsShown);
            break;
        }
        text += QStringLiteral("\n%1").arg(shownPath(path));
    }
    dialogs_.message(window_, text, messageTitle());
}

void WindowRunSink::problems(const std::vector<FileProblem>& problems) {
    QString text = QStringLiteral("次のファイルは更新できませんでした。元のまま残っています。\n");
    int shown = 0;
    for (const FileProblem& problem : problems) {
        if (shown++ == kProblemsShown) {
            text += QStringLiteral("\nほか %1 件").arg(problems.size() - kProblemsShown);
            break;
        }
        text += QStringLiteral("\n%1\n　%2").arg(shownPath(problem.path), problemReason(problem));
    }
    dialogs_.message(window_, text, messageTitle());
}

} // namespace sorvane
