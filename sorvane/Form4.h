#pragma once

#include "BatchCatalog.h"

#include "platform/Dialogs.h"
#include "platform/DropDownList.h"
#include "platform/FlexGrid.h"
#include "platform/HandlerGuard.h"

#include "files/ProgramFolder.h"
#include "store/Store.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace sorvane {

class Form1;

/// The batch window: marks update lists, keeps batches of them and runs the marked lists.
class Form4 : public QWidget {
public:
    Form4(Form1& mainWindow, store::Store& store, platform::Dialogs& dialogs,
          const files::ProgramFolder& programFolder);

    void listset();
    void gridset();
    void celset(int row);

    platform::DropDownList* Combo1; ///< the batch
    QPushButton* Command1;          ///< 新規: a new batch, through the name dialog
    QPushButton* Command4;          ///< 削除: deletes the batch
    QLabel* Label1;
    platform::FlexGrid* MSFlexGrid1; ///< every list; a click marks or unmarks it
    QPushButton* Command2;           ///< 一括更新: runs the marked lists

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
    /// The lists marked in the grid, in its order: those the batch runs.
    std::vector<std::string> markedLists();

    Form1& mainWindow_;
    store::Store& store_;
    platform::Dialogs& dialogs_;
    const files::ProgramFolder& programFolder_;
    BatchCatalog catalog_;
    platform::HandlerGuard guard_;
    bool finished_ = false; ///< the batch run is over and closes the window itself
};

} // namespace sorvane
