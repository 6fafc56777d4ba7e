#include "PrefixFolderDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

PrefixFolderDialog::PrefixFolderDialog(const std::vector<std::string>& roots, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), roots_(roots) {
    setObjectName(QStringLiteral("PrefixFolderDialog"));
    setWindowTitle(QStringLiteral("フォルダの対応"));
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(QStringLiteral("以前のデータファイルのパスは次のドライブと共有フォルダにあります。\n"
                                                  "それぞれに当たるこのコンピュータのフォルダを選んでください。\n"
                                                  "空欄のままのものは、「\\」を「/」に変えるだけで取り込みます。"),
                                   this);
    layout->addWidget(explanation);
    auto* rows = new QGridLayout();
    for (std::size_t row = 0; row < roots_.size(); ++row) {
        const QString number = QString::number(row);
        auto* root = new QLabel(QString::fromStdString(roots_[row]), this);
        root->setObjectName(QStringLiteral("Root") + number);
        auto* folder = new QLineEdit(this);
        folder->setObjectName(QStringLiteral("Folder") + number);
        folder->setMinimumWidth(320);
        folder->setReadOnly(true); // filled by the picker, so it always names a folder of this machine
        auto* browse = new QPushButton(QStringLiteral("参照..."), this);
        browse->setObjectName(QStringLiteral("Browse") + number);
        connect(browse, &QPushButton::clicked, this, [this, folder, &dialogs] {
            if (auto chosen = dialogs.chooseFolder(this))
                folder->setText(*chosen);
        });
        const int gridRow = static_cast<int>(row);
        rows->addWidget(root, gridRow, 0);
        rows->addWidget(folder, gridRow, 1);
        rows->addWidget(browse, gridRow, 2);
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

std::vector<store::PrefixMapping> PrefixFolderDialog::mappings() const {
    std::vector<store::PrefixMapping> chosen;
    for (std::size_t row = 0; row < roots_.size(); ++row) {
        const std::string folder = folders_[row]->text().trimmed().toStdString();
        if (!folder.empty())
            chosen.push_back({roots_[row], folder});
    }
    return chosen;
}

} // namespace platform
