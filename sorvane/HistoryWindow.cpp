#include "HistoryWindow.h"

#include "WindowRunSink.h"

#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/ProgramFolderHold.h"
#include "platform/Twips.h"

#include "store/HistorySetting.h"
#include "store/HistoryWords.h"

#include <QCloseEvent>
#include <QHeaderView>

namespace sorvane {

using platform::gothicFont;
using platform::place;
using platform::twipsRect;

namespace {

const QString kTitle = messageTitle();

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QTableWidgetItem* cell(const std::string& text) {
    auto* item = new QTableWidgetItem(q(text));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

HistoryWindow::HistoryWindow(QWidget& mainWindow, store::Store& store, platform::Dialogs& dialogs,
                             const store::ProgramFolder& programFolder)
    : mainWindow_(mainWindow), store_(store), dialogs_(dialogs), programFolder_(programFolder), model_(programFolder),
      guard_(this, dialogs, kTitle) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("履歴"));
    setFont(gothicFont(9));
    setFixedSize(platform::px(9000), platform::px(5295));

    runsCaption = place(this, "runsCaption", twipsRect(120, 90, 2400, 255), new QLabel(QStringLiteral("実行の履歴")));
    runsCaption->setFont(gothicFont(11.25));
    runsTable = place(this, "runsTable", twipsRect(120, 390, 8745, 2400), new QTableWidget(0, 5));
    runsTable->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("日時"), QStringLiteral("種類"),
                                          QStringLiteral("名前"), QStringLiteral("ページ数")});
    runsTable->verticalHeader()->hide();
    runsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    runsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    runsTable->setColumnWidth(0, platform::px(600));
    runsTable->setColumnWidth(1, platform::px(2300));
    runsTable->setColumnWidth(2, platform::px(1100));
    runsTable->setColumnWidth(3, platform::px(2900));
    runsTable->horizontalHeader()->setStretchLastSection(true);
    pagesCaption = place(this, "pagesCaption", twipsRect(120, 2880, 2400, 255), new QLabel(QStringLiteral("ページ")));
    pagesCaption->setFont(gothicFont(11.25));
    pagesList = place(this, "pagesList", twipsRect(120, 3180, 8745, 1500), new QListWidget);
    undoButton =
        place(this, "undoButton", twipsRect(7530, 4800, 1335, 375), new QPushButton(QStringLiteral("元に戻す")));
    undoButton->setFont(gothicFont(12));

    connect(runsTable, &QTableWidget::itemSelectionChanged, this,
            [this] { guard_.run([this] { showPagesOfChosenRun(); }); });
    connect(undoButton, &QPushButton::clicked, this, [this] { guard_.run([this] { undoChosenRun(); }); });

    move(mainWindow_.pos());
    guard_.run([this] { refresh(); });
}

void HistoryWindow::refresh() {
    model_.refresh();
    const std::vector<RunRow> rows = model_.rows();
    runsTable->clearContents();
    runsTable->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int row = static_cast<int>(k);
        runsTable->setItem(row, 0, cell(rows[k].number));
        runsTable->setItem(row, 1, cell(rows[k].time));
        runsTable->setItem(row, 2, cell(rows[k].kind));
        runsTable->setItem(row, 3, cell(rows[k].name));
        runsTable->setItem(row, 4, cell(rows[k].pageCount));
        runsTable->item(row, 0)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        runsTable->item(row, 4)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (!rows.empty())
        runsTable->selectRow(0);
    showPagesOfChosenRun();
}

void HistoryWindow::showPagesOfChosenRun() {
    pagesList->clear();
    const int row = runsTable->currentRow();
    const bool chosen = row >= 0 && static_cast<std::size_t>(row) < model_.runs().size();
    undoButton->setEnabled(chosen);
    if (!chosen)
        return;
    for (const std::string& page : model_.pagesOf(static_cast<std::size_t>(row)))
        pagesList->addItem(q(page));
}

void HistoryWindow::undoChosenRun() {
    const int row = runsTable->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= model_.runs().size())
        return;
    const auto index = static_cast<std::size_t>(row);
    // Held from the count to the end, so that no run changes the pages between the question and
    // the undo.
    auto held = platform::holdProgramFolder(this, dialogs_, programFolder_, kTitle);
    if (!held)
        return;
    const std::optional<std::string> question = model_.undoQuestion(index);
    if (!question) {
        dialogs_.message(this, q(model_.nothingToUndoText(index)), kTitle);
        return;
    }
    if (!dialogs_.question(this, q(*question), kTitle))
        return;
    auto undone = model_.undo(index, *held, store::runsToKeep(store_));
    if (auto* refusal = std::get_if<store::UndoRefusal>(&undone))
        dialogs_.message(this, q(store::undoRefusalMessage(*refusal)), kTitle);
    else
        dialogs_.message(this, q(RunHistoryModel::outcomeText(std::get<store::UndoOutcome>(undone))), kTitle);
    refresh();
}

void HistoryWindow::closeEvent(QCloseEvent* event) {
    if (guard_.busy()) {
        event->ignore();
        return;
    }
    mainWindow_.setEnabled(true);
    event->accept();
}

} // namespace sorvane
