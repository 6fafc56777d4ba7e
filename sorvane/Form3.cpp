/*
 * Asks for one name and stores it as a new update list or, when the constructor was given a batch
 * window, as a new batch. The OK handler writes through the catalog that fits the mode, makes the
 * opener reload its names and closes the dialog. Closing enables the opener again by whichever way
 * the dialog is left, so an opener that disabled itself gets its input back after a cancelled
 * dialog too.
 */
#include "Form3.h"

#include "Form1.h"
#include "Form4.h"

#include "BatchCatalog.h"
#include "ListCatalog.h"
#include "WindowRunSink.h"

#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/KeyboardUse.h"
#include "platform/Twips.h"

#include <QCloseEvent>

namespace sorvane {

using platform::gothicFont;
using platform::place;
using platform::twipsRect;

// The mode is fixed here from the argument. Asking batchWindow_ later would not do: the QPointer
// turns null once the batch window is destroyed, and a batch name would then be stored as a list.
Form3::Form3(Form1& mainWindow, Form4* batchWindow, store::Store& store, platform::Dialogs& dialogs)
    : mainWindow_(mainWindow), batchWindow_(batchWindow), namesList_(batchWindow == nullptr), store_(store),
      dialogs_(dialogs), guard_(this, dialogs, messageTitle()) {
    setObjectName(QStringLiteral("Form3"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("設定"));
    setFont(gothicFont(9));
    setFixedSize(platform::px(3855), platform::px(735));

    Label1 = place(this, "Label1", twipsRect(120, 120, 1575, 255), new QLabel(QStringLiteral("リスト名称設定")));
    Label1->setFont(gothicFont(11.25));
    Text1 = place(this, "Text1", twipsRect(120, 360, 2535, 270), new QLineEdit);
    Text1->setFont(gothicFont(11.25));
    Command1 = place(this, "Command1", twipsRect(2880, 240, 855, 375), new QPushButton(QStringLiteral("ＯＫ")));
    Command1->setAutoDefault(false);
    setTabOrder(Text1, Command1);
    Text1->setFocus();
    Text1->setAccessibleName(Label1->text());
    Command1->setAccessibleName(QStringLiteral("ＯＫ"));
    Command1->setAccessibleDescription(QStringLiteral("この名前で作ります"));
    platform::pressFocusedButtonsOnEnter(*this);
    platform::closeOnEscape(*this);

    connect(Command1, &QPushButton::clicked, this, [this] { guard_.run([this] { Command1_Click(); }); });
    // Both modes open at the main window's top-left corner.
    move(mainWindow_.pos());
}

void Form3::Command1_Click() {
    if (Text1->text().isEmpty()) {
        dialogs_.message(this, QStringLiteral("リスト名称を設定してください"), QString());
        return;
    }
    // A store failure leaves the dialog open with the typed name in place, so the user can press
    // the button again or change the name.
    try {
        if (namesList_) {
            ListCatalog(store_).addList(Text1->text().toStdString());
            mainWindow_.listset();
        } else {
            BatchCatalog(store_).addBatch(Text1->text().toStdString());
            if (batchWindow_)
                batchWindow_->listset();
        }
    } catch (const store::StoreError& error) {
        dialogs_.message(this,
                         QStringLiteral("名前を保存できませんでした。\n%1").arg(QString::fromStdString(error.what())),
                         messageTitle());
        return;
    }
    close();
}

void Form3::closeEvent(QCloseEvent* event) {
    if (namesList_)
        mainWindow_.setEnabled(true);
    else if (batchWindow_)
        batchWindow_->setEnabled(true);
    event->accept();
}

} // namespace sorvane
