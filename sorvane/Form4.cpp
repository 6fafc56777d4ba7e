/*
 * Shows every update list in a grid and lets the user mark the ones to update together. The back
 * colour of column 0 is the mark itself: choosing a batch paints its members, a click toggles one,
 * and a run collects the painted rows. With a batch chosen, a click also changes the stored
 * membership; without one, the marks live in the grid only. A run holds the program folder,
 * records all its lists as one history entry, passes each list to the main window's update and
 * then closes this window. Closing enables the main window again.
 */
#include "Form4.h"

#include "BatchRun.h"
#include "Form1.h"
#include "WindowRunRecording.h"
#include "WindowRunSink.h"

#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/KeyboardUse.h"
#include "platform/ProgramFolderHold.h"
#include "platform/Twips.h"

#include <QCloseEvent>

namespace sorvane {

using platform::gothicFont;
using platform::place;
using platform::twipsRect;

namespace {
const QString kTitle = messageTitle();
}

Form4::Form4(Form1& mainWindow, store::Store& store, platform::Dialogs& dialogs,
             const files::ProgramFolder& programFolder)
    : mainWindow_(mainWindow), store_(store), dialogs_(dialogs), programFolder_(programFolder), catalog_(store),
      guard_(this, dialogs, kTitle) {
    setObjectName(QStringLiteral("Form4"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("一括更新"));
    setFont(gothicFont(9));
    setFixedSize(platform::px(4935), platform::px(4350));

    Combo1 = place(this, "Combo1", twipsRect(120, 120, 3375, 360), new platform::DropDownList);
    Combo1->setFont(gothicFont(12));
    Command1 = place(this, "Command1", twipsRect(3600, 120, 615, 375), new QPushButton(QStringLiteral("新規")));
    Command4 = place(this, "Command4", twipsRect(4200, 120, 615, 375), new QPushButton(QStringLiteral("削除")));
    Label1 = place(this, "Label1", twipsRect(120, 540, 1335, 255), new QLabel(QStringLiteral("更新リスト")));
    Label1->setFont(gothicFont(11.25));
    MSFlexGrid1 = place(this, "MSFlexGrid1", twipsRect(120, 840, 4695, 2895), new platform::FlexGrid(3));
    MSFlexGrid1->setFont(gothicFont(9));
    Command2 = place(this, "Command2", twipsRect(3360, 3840, 1455, 375), new QPushButton(QStringLiteral("一括更新")));
    Command2->setFont(gothicFont(12, true));
    platform::tabInOrder({Combo1, Command1, Command4, MSFlexGrid1, Command2});
    Combo1->setAccessibleName(QStringLiteral("一括更新の組み合わせ"));
    Command1->setAccessibleName(QStringLiteral("新しい一括更新の組み合わせ"));
    Command4->setAccessibleName(QStringLiteral("一括更新の組み合わせを削除"));
    MSFlexGrid1->setAccessibleName(Label1->text());
    MSFlexGrid1->setAccessibleDescription(
        QStringLiteral("色の付いたリストが一括更新されます。クリックで付け外しします"));
    Command2->setAccessibleName(QStringLiteral("一括更新"));
    platform::pressFocusedButtonsOnEnter(*this);
    platform::closeOnEscape(*this);

    connect(Combo1, &platform::DropDownList::clicked, this, [this] { guard_.run([this] { Combo1_Click(); }); });
    connect(MSFlexGrid1, &platform::FlexGrid::clicked, this, [this] { guard_.run([this] { MSFlexGrid1_Click(); }); });
    connect(Command1, &QPushButton::clicked, this, [this] { guard_.run([this] { Command1_Click(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { guard_.run([this] { Command4_Click(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { guard_.run([this] { Command2_Click(); }); });

    guard_.run([this] { Form_Load(); });
}

void Form4::Form_Load() {
    move(mainWindow_.pos());
    MSFlexGrid1->setColWidth(0, 300);
    MSFlexGrid1->setColWidth(1, 2600);
    MSFlexGrid1->setColWidth(2, 1100);
    listset();
    gridset();
    celset(1);
}

// Leaves no batch chosen after the reload, so batchName() is empty and clicks in the grid store
// nothing until the user picks a batch.
void Form4::listset() {
    Combo1->clear();
    for (const std::string& name : catalog_.batchNames())
        Combo1->addItem(QString::fromStdString(name));
    Combo1->setCurrentIndex(-1);
}

// Row 0 holds the headings, so list k stands in row k + 1: three lists make four rows, and the
// last list, k = 2, is in row 3.
void Form4::gridset() {
    MSFlexGrid1->Clear();
    MSFlexGrid1->setTextMatrix(0, 0, QStringLiteral("色"));
    MSFlexGrid1->setTextMatrix(0, 1, QStringLiteral("名称"));
    MSFlexGrid1->setTextMatrix(0, 2, QStringLiteral("拡張子"));
    auto lists = catalog_.lists();
    MSFlexGrid1->setRows(static_cast<int>(lists.size()) + 1);
    for (std::size_t k = 0; k < lists.size(); ++k) {
        MSFlexGrid1->setTextMatrix(static_cast<int>(k) + 1, 1, QString::fromStdString(lists[k].name));
        MSFlexGrid1->setTextMatrix(static_cast<int>(k) + 1, 2, QString::fromStdString(lists[k].extension));
    }
    celset(1);
}

// Puts the selection on the name and extension of a row, columns 1 to 2, leaving the colour column
// out of it. A row past the end becomes the last one: with no lists Rows() is 1, so celset(1)
// lands on the heading row 0. Handlers that move the current cell to paint or read colours call
// this to put it back.
void Form4::celset(int row) {
    if (row >= MSFlexGrid1->Rows())
        row = MSFlexGrid1->Rows() - 1;
    MSFlexGrid1->setRow(row);
    MSFlexGrid1->setCol(1);
    MSFlexGrid1->setColSel(2);
}

// Repaints every data row, so marks left from the batch chosen before are removed as well. The
// flags have no entry for the heading row, hence row - 1: grid row 1 takes marked[0]. With no
// batch chosen the colours stay as they are.
void Form4::Combo1_Click() {
    if (!Combo1->text().isEmpty()) {
        std::vector<ListEntry> rows;
        for (int row = 1; row < MSFlexGrid1->Rows(); ++row)
            rows.push_back({MSFlexGrid1->TextMatrix(row, 1).toStdString(), {}});
        std::vector<bool> marked = markedRows(rows, catalog_.members(batchName()));
        for (int row = 1; row < MSFlexGrid1->Rows(); ++row) {
            MSFlexGrid1->setRow(row);
            MSFlexGrid1->setCol(0);
            MSFlexGrid1->setCellBackColor(marked[static_cast<std::size_t>(row - 1)] ? kMarked : kUnmarked);
        }
    }
    celset(1);
}

void Form4::MSFlexGrid1_Click() {
    // Only a click on a data cell reaches here: the grid raises nothing for other clicks.
    int mark = MSFlexGrid1->CellBackColor() == kMarked ? kUnmarked : kMarked;
    MSFlexGrid1->setCol(0);
    MSFlexGrid1->setCellBackColor(mark);
    MSFlexGrid1->setCol(1);
    const std::string list = MSFlexGrid1->Text().toStdString();
    // Without a chosen batch the click changes the colour only. The list still takes part in a
    // run, because markedLists() goes by the colours and not by the stored members.
    if (!Combo1->text().isEmpty()) {
        if (mark == kMarked)
            catalog_.addMember(batchName(), list);
        else
            catalog_.deleteMember(batchName(), list);
    }
    celset(MSFlexGrid1->Row());
}

void Form4::Command1_Click() {
    mainWindow_.openNameDialogForBatch(*this);
    // Form3::closeEvent enables this window again, whether a name was stored or the dialog was
    // cancelled.
    setEnabled(false);
}

void Form4::Command4_Click() {
    if (Combo1->text().isEmpty())
        return;
    if (!dialogs_.question(this, Combo1->text() + QStringLiteral(" を削除しますか？"), kTitle))
        return;
    catalog_.deleteBatch(batchName());
    // Only the batch names are reloaded. The grid keeps its rows and marks, so the lists of the
    // deleted batch can still be run together.
    listset();
    celset(1);
}

void Form4::Command2_Click() {
    // The whole batch is one operation: no other may start between its lists.
    auto held = platform::holdProgramFolder(this, dialogs_, programFolder_, kTitle);
    if (!held)
        return;
    // The lists of the batch make one run of the history, taken back as one.
    auto history = startWindowRunRecording(this, dialogs_, store_, programFolder_, history::kRunOfBatch, batchName());
    if (!history)
        return;
    // Each list counts its own pages: a page of two lists counts in both.
    RunCounts counts;
    ListCatalog lists(store_);
    // What runs is what the grid shows as marked, not what the batch has stored. Each list goes
    // through the main window's renewal() with the same lock, recorder and counts, so the closing
    // message adds up the whole batch.
    runBatchLists(lists, markedLists(), [&](const std::string&, const ListSettings& settings) {
        return mainWindow_.renewal(settings, *held, *history, this, counts);
    });
    history->finish();
    dialogs_.message(this, endMessage(counts), QString());
    // Must be set before close(): this handler still runs inside guard_, and closeEvent refuses a
    // busy window unless finished_ is true.
    finished_ = true;
    close();
}

// CellBackColor() reads the current cell, so the loop has to move there row by row; the selection
// is left on the last row, in column 0. TextMatrix() takes its position as arguments and needs no
// move.
std::vector<std::string> Form4::markedLists() {
    std::vector<std::string> marked;
    for (int row = 1; row < MSFlexGrid1->Rows(); ++row) {
        MSFlexGrid1->setRow(row);
        MSFlexGrid1->setCol(0);
        if (MSFlexGrid1->CellBackColor() == kMarked)
            marked.push_back(MSFlexGrid1->TextMatrix(row, 1).toStdString());
    }
    return marked;
}

void Form4::closeEvent(QCloseEvent* event) {
    // Closing destroys the window because of WA_DeleteOnClose, so it is refused while a handler is
    // still using its members.
    if (guard_.busy() && !finished_) {
        event->ignore();
        return;
    }
    mainWindow_.setEnabled(true);
    event->accept();
}

} // namespace sorvane
