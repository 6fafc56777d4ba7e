/*
 * Shows the recorded runs in a table and the pages of the chosen run below it, and lets the user
 * undo that run or export its page paths. The model supplies both; a table row and the model's run
 * share one index, which chosenRun() checks before any action uses it. Choosing a row refills the
 * page list and enables the buttons. An undo holds the program folder from the question to the end
 * and then reloads everything. The window cannot be closed while a handler or an undo is running,
 * and closing it enables the main window.
 */
#include "HistoryWindow.h"

#include "PageListText.h"
#include "UndoWithProgress.h"
#include "WindowRunSink.h"

#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/KeyboardUse.h"
#include "platform/ProgramFolderHold.h"
#include "platform/Twips.h"

#include "history/HistorySetting.h"
#include "history/JapaneseWords.h"
#include "text/DisplayPath.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSaveFile>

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
    // Table items are editable by default; leaving out Qt::ItemIsEditable keeps the history
    // read-only.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    return place(parent, name, geometry, new QPushButton(caption));
}

} // namespace

HistoryWindow::HistoryWindow(QWidget& mainWindow, store::Store& store, platform::Dialogs& dialogs,
                             const files::ProgramFolder& programFolder)
    : mainWindow_(mainWindow), store_(store), dialogs_(dialogs), programFolder_(programFolder), model_(programFolder),
      guard_(this, dialogs, kTitle) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("履歴"));
    setFont(gothicFont(9));
    resize(platform::px(9000), platform::px(5295));

    runsCaption = place(this, "runsCaption", twipsRect(120, 90, 2400, 255), new QLabel(QStringLiteral("実行の履歴")));
    runsCaption->setFont(gothicFont(11.25));
    runsTable = place(this, "runsTable", twipsRect(120, 390, 8745, 2400), new QTableWidget(0, ColumnCount));
    runsTable->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("日時"), QStringLiteral("種類"),
                                          QStringLiteral("名前"), QStringLiteral("ページ数"), QStringLiteral("容量"),
                                          QStringLiteral("元に戻したか")});
    runsTable->verticalHeader()->hide();
    runsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    runsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    runsTable->setTextElideMode(Qt::ElideMiddle);
    runsTable->setWordWrap(false);
    runsTable->setColumnWidth(NumberColumn, platform::px(600));
    runsTable->setColumnWidth(TimeColumn, platform::px(2300));
    runsTable->setColumnWidth(KindColumn, platform::px(1100));
    runsTable->setColumnWidth(NameColumn, platform::px(1500));
    runsTable->setColumnWidth(PagesColumn, platform::px(800));
    runsTable->setColumnWidth(SizeColumn, platform::px(900));
    runsTable->horizontalHeader()->setStretchLastSection(true);
    pagesCaption = place(this, "pagesCaption", twipsRect(120, 2880, 2400, 255), new QLabel(QStringLiteral("ページ")));
    pagesCaption->setFont(gothicFont(11.25));
    pagesList = place(this, "pagesList", twipsRect(120, 3180, 8745, 1500), new QListWidget);
    // A long path gives way in its middle rather than run off to the right.
    pagesList->setTextElideMode(Qt::ElideMiddle);
    pagesList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pagesList->setResizeMode(QListView::Adjust);
    pagesList->setUniformItemSizes(true);
    progressBar = place(this, "progressBar", twipsRect(120, 4860, 2700, 255), new QProgressBar);
    progressBar->setTextVisible(false);
    progressBar->setValue(0);
    copyButton = button(this, "copyButton", QStringLiteral("ページをコピー"), twipsRect(2985, 4800, 1335, 375));
    saveButton = button(this, "saveButton", QStringLiteral("ページを保存..."), twipsRect(4395, 4800, 1335, 375));
    undoButton = button(this, "undoButton", QStringLiteral("元に戻す"), twipsRect(5805, 4800, 1335, 375));
    undoButton->setFont(gothicFont(12));
    closeButton = button(this, "closeButton", QStringLiteral("閉じる"), twipsRect(7530, 4800, 1335, 375));

    platform::letTabLeave(*runsTable);
    platform::letTabLeave(*pagesList);
    platform::tabInOrder({runsTable, pagesList, copyButton, saveButton, undoButton, closeButton});
    runsTable->setAccessibleName(runsCaption->text());
    runsTable->setAccessibleDescription(QStringLiteral("これまでの更新と元に戻した操作。新しいものが上です"));
    pagesList->setAccessibleName(QStringLiteral("選んだ実行のページ"));
    progressBar->setAccessibleName(QStringLiteral("元に戻す進み具合"));
    copyButton->setAccessibleName(copyButton->text());
    copyButton->setAccessibleDescription(QStringLiteral("選んだ実行のページのパスを、1 行に 1 つクリップボードへ"));
    saveButton->setAccessibleName(QStringLiteral("ページを保存"));
    saveButton->setAccessibleDescription(QStringLiteral("選んだ実行のページのパスを、1 行に 1 つファイルへ"));
    undoButton->setAccessibleName(undoButton->text());
    undoButton->setAccessibleDescription(QStringLiteral("選んだ実行で変わったページを元の内容に戻します"));
    closeButton->setAccessibleName(closeButton->text());
    platform::pressFocusedButtonsOnEnter(*this);
    platform::closeOnEscape(*this);

    // Set up once all controls have their first geometry. The figures split the extra room of a
    // larger window: of 100 pixels more height the runs table takes 60, the page caption and list
    // move down by those 60, and the list grows by the other 40. The bottom row moves down by the
    // full 100. The buttons keep to the right edge while the progress bar takes up the extra
    // width.
    anchoring_.emplace(*this);
    anchoring_->follow(runsTable, 0, 0, 1, 0.6);
    anchoring_->follow(pagesCaption, 0, 0.6, 0, 0);
    anchoring_->follow(pagesList, 0, 0.6, 1, 0.4);
    anchoring_->follow(progressBar, 0, 1, 1, 0);
    for (QWidget* bottom : {copyButton, saveButton, undoButton, closeButton})
        anchoring_->follow(bottom, 1, 1, 0, 0);

    connect(runsTable, &QTableWidget::itemSelectionChanged, this,
            [this] { guard_.run([this] { showPagesOfChosenRun(); }); });
    connect(undoButton, &QPushButton::clicked, this, [this] { guard_.run([this] { undoChosenRun(); }); });
    connect(copyButton, &QPushButton::clicked, this, [this] { guard_.run([this] { copyPagesOfChosenRun(); }); });
    connect(saveButton, &QPushButton::clicked, this, [this] { guard_.run([this] { savePagesOfChosenRun(); }); });
    // Needs no guard: close() leads to closeEvent, which refuses by itself while something is
    // running. Run inside guard_, this handler would make the guard busy and so block its own
    // close.
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });

    move(mainWindow_.pos());
    // Comes after the connections and the layout, since it fills the table and selects its first
    // row. The guard covers the first read of the history as it covers the buttons.
    guard_.run([this] { refresh(); });
}

// Reloads the model before the table, so that row k again stands for run k. The table must stay
// unsorted for that reason: a sorted view would make chosenRun() point at another run.
void HistoryWindow::refresh() {
    model_.refresh();
    const std::vector<RunRow> rows = model_.rows();
    runsTable->clearContents();
    runsTable->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int row = static_cast<int>(k);
        runsTable->setItem(row, NumberColumn, cell(rows[k].number));
        runsTable->setItem(row, TimeColumn, cell(rows[k].time));
        runsTable->setItem(row, KindColumn, cell(rows[k].kind));
        runsTable->setItem(row, NameColumn, cell(rows[k].name));
        runsTable->item(row, NameColumn)->setToolTip(q(rows[k].name));
        runsTable->setItem(row, PagesColumn, cell(rows[k].pageCount));
        runsTable->setItem(row, SizeColumn, cell(rows[k].sizeOnDisk));
        runsTable->setItem(row, TakenBackColumn, cell(rows[k].takenBack));
        runsTable->item(row, NumberColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        runsTable->item(row, PagesColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        runsTable->item(row, SizeColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (!rows.empty())
        runsTable->selectRow(0);
    // Called directly because the selection signal cannot be relied on here: an empty history
    // selects nothing, and selecting a row that is already selected raises no change. The page
    // list and the buttons would otherwise keep the state of the old rows.
    showPagesOfChosenRun();
}

// The current row is -1 when there is none. The upper check covers a table and model that differ
// in length: with three runs only rows 0 to 2 are accepted, and callers can index the model with
// the result.
std::optional<std::size_t> HistoryWindow::chosenRun() const {
    const int row = runsTable->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= model_.runs().size())
        return std::nullopt;
    return static_cast<std::size_t>(row);
}

void HistoryWindow::showPagesOfChosenRun() {
    pagesList->clear();
    const auto chosen = chosenRun();
    // The three buttons act on the chosen run, so they are disabled together when there is none.
    // This happens before the early return, so that an emptied history also disables them.
    for (QPushButton* acting : {undoButton, copyButton, saveButton})
        acting->setEnabled(chosen.has_value());
    if (!chosen)
        return;
    for (const std::string& page : model_.pagesOf(*chosen)) {
        auto* item = new QListWidgetItem(q(page));
        item->setToolTip(item->text());
        pagesList->addItem(item);
    }
}

void HistoryWindow::undoChosenRun() {
    const auto chosen = chosenRun();
    if (!chosen)
        return;
    // Copied because a later change of selection must not redirect the undo: the question, the run
    // number and the page count all have to concern the same run.
    const std::size_t index = *chosen;
    // Held from the count to the end, so that no run changes the pages between the question and
    // the undo.
    auto held = platform::holdProgramFolder(this, dialogs_, programFolder_, kTitle);
    if (!held)
        return;
    // No question means that nothing in this run can be restored; the model's text then gives the
    // reason and the lock is released on return.
    const std::optional<std::string> question = model_.undoQuestion(index);
    if (!question) {
        dialogs_.message(this, q(model_.nothingToUndoText(index)), kTitle);
        return;
    }
    if (!dialogs_.question(this, q(*question), kTitle))
        return;
    undoing_ = true;
    // Clears undoing_ on every way out, including an exception from the undo. Left true, the flag
    // would make closeEvent refuse for as long as the window exists. It is cleared only when the
    // function ends, so the messages and the reload below are still covered.
    struct Finished {
        bool& undoing;
        ~Finished() { undoing = false; }
    } finished{undoing_};
    // The undo takes the run's number in the history, not its row in the table. The limits on the
    // number of runs and on their size are read from the store at this moment.
    auto undone =
        undoWithProgress(*progressBar, programFolder_, *held, model_.runs().at(index).number,
                         history::runsToKeep(store_), history::sizeToKeep(store_), model_.restorableCount(index));
    if (auto* refusal = std::get_if<history::UndoRefusal>(&undone))
        dialogs_.message(this, q(history::undoRefusalMessage(*refusal)), kTitle);
    else
        dialogs_.message(this, q(RunHistoryModel::outcomeText(std::get<history::UndoOutcome>(undone))), kTitle);
    // Reloads after a refusal as well as after an undo. The selection then goes to the top row,
    // not back to the run that was just undone.
    refresh();
}

// Gives an empty string when no path was left out, so both callers can append the result without a
// test. Otherwise it states the count and names each path on a line of its own, in display form.
QString HistoryWindow::leftOutText(const std::vector<std::string>& leftOut) const {
    if (leftOut.empty())
        return QString();
    QString text = QStringLiteral("\n\n次の %1 件は、パスに改行があるため入れていません。").arg(leftOut.size());
    for (const std::string& path : leftOut)
        text += QStringLiteral("\n") + q(text::displayPath(path));
    return text;
}

void HistoryWindow::copyPagesOfChosenRun() {
    const auto chosen = chosenRun();
    if (!chosen)
        return;
    // Shown paths: the clipboard takes text, and a name in code page 932 reads as the list shows it.
    const PageListText list = pageListText(model_.pagesOf(*chosen));
    QGuiApplication::clipboard()->setText(q(list.text));
    // The count comes from the run less what was left out: ten pages with one left out are
    // reported as nine copied.
    const std::size_t copied = model_.runs().at(*chosen).pages.size() - list.leftOut.size();
    dialogs_.message(
        this, QStringLiteral("%1 件のページのパスをコピーしました。").arg(copied) + leftOutText(list.leftOut), kTitle);
}

void HistoryWindow::savePagesOfChosenRun() {
    const auto chosen = chosenRun();
    if (!chosen)
        return;
    const std::uint64_t number = model_.runs().at(*chosen).number;
    const auto file = dialogs_.chooseSaveFile(this, QStringLiteral("pages-%1.txt").arg(number));
    // A cancelled file dialog gives no value and ends the handler without a message. The suggested
    // name carries the run number, as in pages-7.txt for run 7.
    if (!file)
        return;
    // The paths as stored, byte for byte, as a tool reading the list (rsync --files-from) needs them.
    const PageListText list = pageListText(model_.storedPagesOf(*chosen));
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // on the way leaves an existing file of that name as it was.
    QSaveFile saved(*file);
    // The chain stops at the first failure, and a short write counts as one. In that case commit()
    // is not reached and the unfinished data is discarded.
    const bool written =
        saved.open(QIODevice::WriteOnly) &&
        saved.write(list.text.data(), static_cast<qint64>(list.text.size())) == static_cast<qint64>(list.text.size()) &&
        saved.commit();
    if (!written) {
        // Both values go into one arg() call, which replaces the markers in a single pass. With
        // chained calls, a "%2" inside the file name would be taken for the second marker.
        dialogs_.message(this, QStringLiteral("%1 に書き込めません（%2）。").arg(*file, saved.errorString()), kTitle);
        return;
    }
    const std::size_t savedCount = model_.runs().at(*chosen).pages.size() - list.leftOut.size();
    // The path is filled in last, so percent signs in it are not touched by another arg(). The
    // left-out text is added after that for the same reason.
    dialogs_.message(this,
                     QStringLiteral("%1 件のページのパスを %2 に保存しました。").arg(savedCount).arg(*file) +
                         leftOutText(list.leftOut),
                     kTitle);
}

void HistoryWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize event that comes before the constructor has filled anchoring_ leaves the controls
    // at their first geometry.
    if (anchoring_)
        anchoring_->apply();
}

void HistoryWindow::closeEvent(QCloseEvent* event) {
    // Closing deletes the window, and a running handler or undo still uses its members, the
    // progress bar among them. A refused close is not remembered; the user has to ask again.
    if (guard_.busy() || undoing_) {
        event->ignore();
        return;
    }
    mainWindow_.setEnabled(true);
    event->accept();
}

} // namespace sorvane
