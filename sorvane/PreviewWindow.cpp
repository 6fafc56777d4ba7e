/*
 * Shows which pages an update would change, which it would not and why, and the chosen page's text
 * before and after. `look` must run once after construction: it fills both lists and `pages_`,
 * whose indexes are the rows of `pageList`. Choosing a row reads that page afresh, and the update
 * button hands over to the main window's own update. Slots that do work run through `guard_`, and
 * `closeEvent` uses it with `looking_` and `finished_` to decide whether the window may go.
 */
#include "PreviewWindow.h"

#include "Form1.h"
#include "RunPreview.h"
#include "WindowRunSink.h"

#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/KeyboardUse.h"
#include "platform/Twips.h"

#include "text/DisplayPath.h"
#include "text/TextComparison.h"

#include <QCloseEvent>
#include <QHeaderView>

namespace sorvane {

using platform::gothicFont;
using platform::place;
using platform::twipsRect;

namespace {

const QString kTitle = messageTitle();

QLabel* caption(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    return place(parent, name, geometry, new QLabel(text));
}

// For showing only. Pages are opened by the unaltered path, which `pages_` keeps.
QString shownPath(const std::string& path) {
    return QString::fromStdString(text::displayPath(path));
}

/// Shows a look in the preview window: its refusals as the main window's run shows them, its
/// progress on the window's bar; the pages it could not handle go into the window's list.
class PreviewSink : public WindowRunSink {
public:
    // The base class takes the window's progress bar here, so a sink can be made only once the
    // constructor has placed it.
    PreviewSink(PreviewWindow& window, platform::Dialogs& dialogs)
        : WindowRunSink(&window, window.progressBar, dialogs), window_(window) {}

    // Reached while `look` is running, so each problem gets its row before the closing note on
    // up-to-date pages is added.
    void problems(const std::vector<FileProblem>& problems) override {
        for (const FileProblem& problem : problems)
            window_.addNotUpdated(shownPath(problem.path), problemReason(problem));
    }

private:
    PreviewWindow& window_;
};

} // namespace

PreviewWindow::PreviewWindow(Form1& mainWindow, store::Store& store, platform::Dialogs& dialogs,
                             const files::ProgramFolder& programFolder, ListSettings settings, const QFont& contentFont)
    : mainWindow_(mainWindow), store_(store), dialogs_(dialogs), programFolder_(programFolder),
      guard_(this, dialogs, kTitle), settings_(std::move(settings)) {
    setObjectName(QStringLiteral("PreviewWindow"));
    // An accepted close deletes the window, so it must live on the heap and nothing may touch it
    // after events have run following the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("更新の確認"));
    setFont(gothicFont(9));
    resize(platform::px(12000), platform::px(7440));

    pagesCaption = caption(this, "pagesCaption", QStringLiteral("更新されるページ"), twipsRect(120, 90, 3600, 255));
    pageList = place(this, "pageList", twipsRect(120, 360, 3600, 4200), new QTableWidget(0, 2));
    pageList->setHorizontalHeaderLabels({QStringLiteral("ページ"), QStringLiteral("ブロック数")});
    pageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pageList->setSelectionBehavior(QAbstractItemView::SelectRows);
    pageList->setSelectionMode(QAbstractItemView::SingleSelection);
    pageList->verticalHeader()->hide();
    pageList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    pageList->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    unterminatedCaption =
        caption(this, "unterminatedCaption", QStringLiteral("更新されないページ"), twipsRect(120, 4680, 3600, 255));
    // Takes problems of every kind the sink reports, not just unterminated blocks, and at the end
    // the count of up-to-date pages.
    unterminatedList = place(this, "unterminatedList", twipsRect(120, 4950, 3600, 1800), new QListWidget);
    beforeCaption = caption(this, "beforeCaption", QStringLiteral("更新前"), twipsRect(3840, 90, 1000, 255));
    // Stands over the right half of the comparison: 3840 plus half of its width of 8040 is 7860.
    afterCaption = caption(this, "afterCaption", QStringLiteral("更新後"), twipsRect(7860, 90, 1000, 255));
    comparison = place(this, "comparison", twipsRect(3840, 360, 8040, 6390), new platform::SideBySideView);
    comparison->setTextFont(contentFont);
    progressBar = place(this, "progressBar", twipsRect(120, 6930, 9300, 255), new QProgressBar);
    progressBar->setTextVisible(false);
    updateButton =
        place(this, "updateButton", twipsRect(9600, 6840, 1095, 435), new QPushButton(QStringLiteral("更新")));
    updateButton->setFont(gothicFont(12, true));
    closeButton =
        place(this, "closeButton", twipsRect(10800, 6840, 1080, 435), new QPushButton(QStringLiteral("閉じる")));

    pageList->setTextElideMode(Qt::ElideMiddle);
    pageList->setWordWrap(false);
    unterminatedList->setWordWrap(true);
    platform::letTabLeave(*pageList);
    platform::letTabLeave(*unterminatedList);
    // `tabInOrder` needs the comparison's two boxes, so it comes after all the controls have been
    // placed.
    platform::tabInOrder(
        {pageList, unterminatedList, comparison->beforeBox(), comparison->afterBox(), updateButton, closeButton});
    pageList->setAccessibleName(pagesCaption->text());
    pageList->setAccessibleDescription(QStringLiteral("更新で変わるページと、そのブロックの数"));
    unterminatedList->setAccessibleName(unterminatedCaption->text());
    unterminatedList->setAccessibleDescription(QStringLiteral("更新されないページと、その理由"));
    comparison->setAccessibleName(QStringLiteral("選んだページの更新前と更新後"));
    progressBar->setAccessibleName(QStringLiteral("確認の進み具合"));
    updateButton->setAccessibleName(QStringLiteral("更新"));
    closeButton->setAccessibleName(QStringLiteral("閉じる"));
    platform::pressFocusedButtonsOnEnter(*this);
    platform::closeOnEscape(*this);

    // The window may grow: the lists take a third of the width, the two texts the rest.
    anchoring_.emplace(*this);
    // The four shares say how much of the window's growth goes to left, top, width and height. If
    // the window grows by 300 across and 90 down, this list gains 100 and 60, the lower list moves
    // down 60 and gains 100 and 30, and the comparison moves right 100 and gains 200 and 90. The
    // caption over its right half moves by 200, which is 100 for the move and half of the 200
    // gained.
    anchoring_->follow(pageList, 0, 0, 1.0 / 3, 2.0 / 3);
    anchoring_->follow(unterminatedCaption, 0, 2.0 / 3, 0, 0);
    anchoring_->follow(unterminatedList, 0, 2.0 / 3, 1.0 / 3, 1.0 / 3);
    anchoring_->follow(beforeCaption, 1.0 / 3, 0, 0, 0);
    anchoring_->follow(afterCaption, 2.0 / 3, 0, 0, 0);
    anchoring_->follow(comparison, 1.0 / 3, 0, 2.0 / 3, 1);
    anchoring_->follow(progressBar, 0, 1, 1, 0);
    anchoring_->follow(updateButton, 1, 1, 0, 0);
    anchoring_->follow(closeButton, 1, 1, 0, 0);

    connect(pageList, &QTableWidget::itemSelectionChanged, this, [this] { guard_.run([this] { showChosenPage(); }); });
    connect(updateButton, &QPushButton::clicked, this, [this] { guard_.run([this] { updateClicked(); }); });
    // Closing stays outside the guard, because `closeEvent` refuses while the guard is busy.
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    move(mainWindow_.pos());
}

PreviewWindow::~PreviewWindow() {
    // The list, taken down after this window's members, tells of its selection going away.
    pageList->disconnect(this);
}

// The lock is not used inside; asking for it makes the caller hold the program folder while the
// look runs.
bool PreviewWindow::look(const files::ProgramFolderLock&) {
    PreviewSink sink(*this, dialogs_);
    RunPreview preview(store_, programFolder_, sink);
    std::vector<std::pair<std::string, std::size_t>> changed;
    // While this is set the window refuses to close, since the sink and the preview on this stack
    // refer to it. The small struct clears it on every way out, an exception included.
    looking_ = true;
    struct Finished {
        bool& looking;
        ~Finished() { looking = false; }
    } finished{looking_};
    const bool looked =
        preview.look(settings_, [&](const RewrittenPage& page) { changed.emplace_back(page.path(), page.blocks()); });
    // The table is filled after the look has ended, even one that did not succeed: the pages found
    // until then are listed, but the caption gets no count.
    pageList->setRowCount(static_cast<int>(changed.size()));
    for (std::size_t row = 0; row < changed.size(); ++row) {
        auto* blocks = new QTableWidgetItem(QString::number(changed[row].second));
        blocks->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* path = new QTableWidgetItem(shownPath(changed[row].first));
        path->setToolTip(path->text());
        pageList->setItem(static_cast<int>(row), 0, path);
        pageList->setItem(static_cast<int>(row), 1, blocks);
        // Rows and `pages_` match only because `pages_` was empty before; a second look in the
        // same window would shift them.
        pages_.push_back(std::move(changed[row].first));
    }
    if (looked) {
        const PreviewSummary& summary = preview.summary();
        pagesCaption->setText(QStringLiteral("更新されるページ（%1 件）").arg(summary.changedPages));
        // Pages already up to date are not listed: a run leaves them as they are.
        if (summary.upToDatePages > 0)
            unterminatedList->addItem(
                QStringLiteral("すでに最新のページ %1 件は書き換えません").arg(summary.upToDatePages));
    }
    // Selecting sets off `showChosenPage`, which indexes `pages_` by row, so this has to wait
    // until `pages_` is complete.
    if (!pages_.empty())
        pageList->selectRow(0);
    return looked;
}

void PreviewWindow::showChosenPage() {
    const auto chosen = pageList->selectionModel()->selectedRows();
    // Cleared before anything can return early, so that no earlier page's text stays beside an
    // empty selection or a page that no longer changes.
    comparison->clear();
    if (chosen.isEmpty())
        return;
    const std::string& path = pages_.at(static_cast<std::size_t>(chosen.front().row()));
    std::optional<FileProblem> problem;
    // Only paths and block counts were kept from the look, so the page is read and rewritten again
    // here, and the texts show it as it is now.
    auto page = lookAtPage(programFolder_, settings_, path, problem);
    if (!page) {
        // Changed by someone else since it was listed.
        dialogs_.message(this, QStringLiteral("%1\nはもう更新されるページではありません。").arg(shownPath(path)),
                         kTitle);
        return;
    }
    const text::TextComparison compared =
        text::compareTexts(page->before(), page->after(), page->lineEnd(), page->codec());
    comparison->showChange(compared);
}

void PreviewWindow::updateClicked() {
    // Out of the way while the main window's update shows its messages above it; closed only
    // after it, for a window closed is deleted as soon as the update lets events in.
    hide();
    // The main window is usable again before its update starts, not just when this window closes.
    mainWindow_.setEnabled(true);
    mainWindow_.runUpdate();
    // This slot still runs inside the guard, so without the flag `closeEvent` would refuse the
    // close that follows. Until it is set, attempts to close during the update are refused.
    finished_ = true;
    close();
}

// Entry i of `notUpdated_` describes row i of the list. The note on up-to-date pages has no entry,
// which works because it is added last; a row put in earlier would make later reasons land on the
// wrong line.
void PreviewWindow::addNotUpdated(const QString& path, const QString& reason) {
    notUpdated_.push_back({path, reason});
    unterminatedList->addItem(new QListWidgetItem);
    showNotUpdated(notUpdated_.size() - 1);
}

void PreviewWindow::showNotUpdated(std::size_t row) {
    // The path gives way in its middle, where it says least; the reason wraps and is read whole.
    const auto& [path, reason] = notUpdated_.at(row);
    // The path is cut to what fits on one line: a viewport of 240 with a spacing of 2 leaves 230.
    // The tooltip keeps it whole.
    const int width = unterminatedList->viewport()->width() - 2 * unterminatedList->spacing() - 6;
    QListWidgetItem* item = unterminatedList->item(static_cast<int>(row));
    item->setText(unterminatedList->fontMetrics().elidedText(path, Qt::ElideMiddle, width) + QStringLiteral("\n　") +
                  reason);
    item->setToolTip(path + QStringLiteral("\n　") + reason);
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The anchoring is set up only near the end of the constructor, hence the test. It has to be
    // applied before the loop, because the paths are shortened to the list's new width.
    if (anchoring_)
        anchoring_->apply();
    for (std::size_t row = 0; row < notUpdated_.size(); ++row)
        showNotUpdated(row);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    if (looking_ || (guard_.busy() && !finished_)) {
        event->ignore();
        return;
    }
    // Whichever way the window is closed, the main window is given back here. After an update it
    // is already enabled, and doing so again changes nothing.
    mainWindow_.setEnabled(true);
    event->accept();
}

} // namespace sorvane
