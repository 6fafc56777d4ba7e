#pragma once

#include "platform/Dialogs.h"
#include "platform/HandlerGuard.h"

#include "store/Store.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace sorvane {

class Form1;
class Form4;

/// What the name dialog names, as the main window's hidden Label2 shows it.
inline constexpr const char16_t* kNameForList = u"list";
inline constexpr const char16_t* kNameForBatch = u"ikkatu";

/// The name dialog: stores a new update list, or a new batch when the batch window opened it.
class Form3 : public QWidget {
public:
    /// `batchWindow` is the opener when the dialog names a batch, nothing when it names a list.
    Form3(Form1& mainWindow, Form4* batchWindow, store::Store& store, platform::Dialogs& dialogs);

    QLabel* Label1;
    QLineEdit* Text1;      ///< the new name
    QPushButton* Command1; ///< ＯＫ: stores the name

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Command1_Click();
    Form1& mainWindow_;
    QPointer<Form4> batchWindow_;
    const bool namesList_;
    store::Store& store_;
    platform::Dialogs& dialogs_;
    platform::HandlerGuard guard_;
};

} // namespace sorvane
