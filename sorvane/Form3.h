#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace sorvane {

class Form1;
class Form4;

/// The name dialog: stores a new update list, or a new batch when the batch window opened it.
class Form3 : public QWidget {
public:
    /// `batchWindow` is the opener in batch mode, nothing in list mode.
    Form3(Form1& mainWindow, Form4* batchWindow);

    QLabel* Label1;
    QLineEdit* Text1;
    QPushButton* Command1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Command1_Click();
    bool listMode() const;

    Form1& mainWindow_;
    QPointer<Form4> batchWindow_;
};

} // namespace sorvane
