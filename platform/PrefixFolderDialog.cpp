/*
 * Asks for a local folder for each given root and returns the pairs that were filled in. The
 * constructor builds one row per root and keeps its text box at the same index as the root, which
 * the check and the result both rely on. Pressing OK runs accept, which puts each row through
 * prefixFolderProblem and closes the dialog only when none has a problem; the caller then reads
 * mappings.
 */
#include "PrefixFolderDialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

std::optional<QString> prefixFolderProblem(const QString& typed) {
    const QString folder = typed.trimmed();
    // Blank is an answer, not a mistake: the row is simply left out of the mappings.
    if (folder.isEmpty())
        return std::nullopt;
    // Tested before the disk is asked, because QFileInfo would resolve a relative path against the
    // working directory and might find a folder there.
    if (!folder.startsWith(QLatin1Char('/')))
        return QStringLiteral("「/」で始まるフォルダのパスを入力してください");
    // QFileInfo follows symbolic links, so a link to a folder passes and a broken link counts as
    // not found.
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("フォルダが見つかりません");
    if (!info.isDir())
        return QStringLiteral("フォルダではありません");
    return std::nullopt;
}

PrefixFolderDialog::PrefixFolderDialog(const std::vector<std::string>& roots, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), roots_(roots) {
    setObjectName(QStringLiteral("PrefixFolderDialog"));
    setWindowTitle(QStringLiteral("フォルダの対応"));
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(QStringLiteral("以前のデータファイルのパスは次のドライブと共有フォルダにあります。\n"
                                                  "それぞれに当たるこのコンピュータのフォルダを、入力するか"
                                                  "「参照...」で選んでください。\n"
                                                  "空欄のままのものは、「\\」を「/」に変えるだけで取り込みます。"),
                                   this);
    layout->addWidget(explanation);
    auto* rows = new QGridLayout();
    for (std::size_t row = 0; row < roots_.size(); ++row) {
        const QString number = QString::number(row);
        const QString rootText = QString::fromStdString(roots_[row]);
        auto* root = new QLabel(rootText, this);
        root->setObjectName(QStringLiteral("Root") + number);
        auto* folder = new QLineEdit(this);
        folder->setObjectName(QStringLiteral("Folder") + number);
        folder->setMinimumWidth(320);
        folder->setClearButtonEnabled(true);
        folder->setAccessibleName(QStringLiteral("%1 に当たるフォルダ").arg(rootText));
        root->setBuddy(folder);
        auto* browse = new QPushButton(QStringLiteral("参照..."), this);
        browse->setObjectName(QStringLiteral("Browse") + number);
        browse->setAccessibleName(QStringLiteral("%1 に当たるフォルダを選ぶ").arg(rootText));
        auto* clear = new QPushButton(QStringLiteral("クリア"), this);
        clear->setObjectName(QStringLiteral("Clear") + number);
        clear->setAccessibleName(QStringLiteral("%1 に当たるフォルダを空にする").arg(rootText));
        // The row's own text box is captured by value, as the loop variable is gone when the
        // button is pressed. Without a choice the text stays as it was.
        connect(browse, &QPushButton::clicked, this, [this, folder] {
            if (auto chosen = dialogs_.chooseFolder(this))
                folder->setText(*chosen);
        });
        connect(clear, &QPushButton::clicked, folder, &QLineEdit::clear);
        const int gridRow = static_cast<int>(row);
        rows->addWidget(root, gridRow, 0);
        rows->addWidget(folder, gridRow, 1);
        rows->addWidget(browse, gridRow, 2);
        rows->addWidget(clear, gridRow, 3);
        // Must run once per root and in root order, since folders_[row] is later read beside
        // roots_[row].
        folders_.push_back(folder);
    }
    layout->addLayout(rows);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// Stops at the first row with a problem, so the user gets one message at a time and the focus
// lands on the box it names.
void PrefixFolderDialog::accept() {
    // A typed folder that is not one of this machine would turn every path under its root into
    // a path to nowhere: it is named, and the dialog stays for it to be put right.
    for (std::size_t row = 0; row < roots_.size(); ++row) {
        if (auto problem = prefixFolderProblem(folders_[row]->text())) {
            dialogs_.message(this,
                             QStringLiteral("%1 に当たるフォルダ「%2」: %3。")
                                 .arg(QString::fromStdString(roots_[row]), folders_[row]->text().trimmed(), *problem),
                             windowTitle());
            folders_[row]->setFocus();
            return;
        }
    }
    QDialog::accept();
}

// Reads the boxes as they are now and checks nothing, so the folders are known to exist only as of
// the last successful accept. With roots C: and D:, the text " /data " for the first and nothing
// for the second, the result is the single pair C: and /data.
std::vector<accessdb::PrefixMapping> PrefixFolderDialog::mappings() const {
    std::vector<accessdb::PrefixMapping> chosen;
    for (std::size_t row = 0; row < roots_.size(); ++row) {
        // Trimmed in the same way as in the check, so the folder returned is the one that was
        // tested.
        const std::string folder = folders_[row]->text().trimmed().toStdString();
        if (!folder.empty())
            chosen.push_back({roots_[row], folder});
    }
    return chosen;
}

} // namespace platform
