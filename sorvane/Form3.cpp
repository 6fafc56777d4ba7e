#include "Form3.h"

#include "Form1.h"
#include "Form4.h"

#include "platform/Fonts.h"
#include "platform/Twips.h"

#include <QCloseEvent>

namespace sorvane {

using platform::gothicFont;
using platform::twipsRect;

Form3::Form3(Form1& mainWindow, Form4* batchWindow) : mainWindow_(mainWindow), batchWindow_(batchWindow) {
    setObjectName(QStringLiteral("Form3"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("設定"));
    setFont(gothicFont(9));
    setFixedSize(platform::px(3855), platform::px(735));

    Label1 = new QLabel(QStringLiteral("リスト名称設定"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipsRect(120, 120, 1575, 255));
    Label1->setFont(gothicFont(11.25));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(120, 360, 2535, 270));
    Text1->setFont(gothicFont(11.25));
    Command1 = new QPushButton(QStringLiteral("ＯＫ"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsRect(2880, 240, 855, 375));
    Command1->setAutoDefault(false);
    setTabOrder(Text1, Command1);
    Text1->setFocus();

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // Both modes open at the main window's top-left corner.
    move(mainWindow_.pos());
}

bool Form3::listMode() const {
    return mainWindow_.Label2->text() == QStringLiteral("list");
}

void Form3::Command1_Click() {
    if (Text1->text().isEmpty()) {
        mainWindow_.dialogs().message(this, QStringLiteral("リスト名称を設定してください"), QString());
        return;
    }
    try {
        ListCatalog catalog(mainWindow_.store());
        if (listMode()) {
            catalog.addList(Text1->text().toStdString());
            mainWindow_.listset();
        } else {
            catalog.addBatch(Text1->text().toStdString());
            if (batchWindow_)
                batchWindow_->listset();
        }
    } catch (const store::StoreError& error) {
        mainWindow_.dialogs().message(
            this, QStringLiteral("名前を保存できませんでした。\n%1").arg(QString::fromStdString(error.what())),
            QStringLiteral("メッセージ"));
        return;
    }
    close();
}

void Form3::closeEvent(QCloseEvent* event) {
    if (listMode())
        mainWindow_.setEnabled(true);
    else if (batchWindow_)
        batchWindow_->setEnabled(true);
    event->accept();
}

} // namespace sorvane
