#pragma once

#include "BatchCatalog.h"

#include "platform/DropDownList.h"
#include "platform/FlexGrid.h"
#include "platform/HandlerGuard.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace sorvane {

class Form1;

/// The batch window: marks update lists, keeps batches of them and runs the marked lists.
class Form4 : public QWidget {
public:
    explicit Form4(Form1& mainWindow);

    void listset();
    void gridset();
    void celset(int& row);

    platform::DropDownList* Combo1;
    QPushButton* Command1;
    QPushButton* Command4;
    QLabel* Label1;
    platform::FlexGrid* MSFlexGrid1;
    QPushButton* Command2;

    static constexpr int kMarked = 255;
    static constexpr int kUnmarked = 16777215;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void Combo1_Click();
    void MSFlexGrid1_Click();
    void Command1_Click();
    void Command4_Click();
    void Command2_Click();

    std::string batchName() const { return Combo1->text().toStdString(); }

    Form1& mainWindow_;
    BatchCatalog catalog_;
    platform::HandlerGuard guard_;
    bool finished_ = false; ///< the batch run is over and closes the window itself
};

} // namespace sorvane
