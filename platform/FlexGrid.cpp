/*
 * Presents a table whose row 0 is the heading on top of a QTableWidget, which keeps its heading
 * apart: row r here is table row r - 1. cell() does that translation for the text and colour
 * methods. row_, col_ and colSel_ hold the current cell and the far end of the highlighted span,
 * and setColSel repaints the span from them. Qt's own selection is switched off.
 */
#include "FlexGrid.h"

#include "Twips.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace platform {

namespace {
// Holds a cell's own colour apart from its painted background, so that it survives being covered
// by the highlight. 0 means no colour.
constexpr int kColourRole = Qt::UserRole + 1;

// Red is in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
QColor fromBgr(int colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}
} // namespace

FlexGrid::FlexGrid(int columns, QWidget* parent) : QTableWidget(1, columns, parent) {
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setDefaultSectionSize(px(240));
    horizontalHeader()->setFixedHeight(px(240) + 2);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setWordWrap(false);
    setTabKeyNavigation(false);
    for (int col = 0; col < columns; ++col)
        setHorizontalHeaderItem(col, new QTableWidgetItem());
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int col) { clickCell(row, col); });
}

// Takes a table row, hence the + 1. row_ and col_ are set before setColSel, which paints from
// them, and the signal comes last so that its receivers see the new position. The span shrinks to
// the one cell.
void FlexGrid::clickCell(int row, int col) {
    row_ = row + 1;
    col_ = col;
    setColSel(col);
    emit clicked();
}

void FlexGrid::keyPressEvent(QKeyEvent* event) {
    const bool activates =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // These keys act as a click on the current cell and are not passed on to the table.
    if (activates && currentRow() >= 0) {
        clickCell(currentRow(), currentColumn());
        return;
    }
    // The table moves its current cell first; only then can the new row be compared with row_.
    QTableWidget::keyPressEvent(event);
    // The highlighted span goes along with the row the keys moved to.
    if (currentRow() >= 0 && currentRow() + 1 != row_) {
        row_ = currentRow() + 1;
        setColSel(colSel_);
    }
}

// Gives null for a position outside the grid. Body cells get their item on first use, which is why
// a const method has to cast; heading items were made in the constructor.
QTableWidgetItem* FlexGrid::cell(int row, int col) const {
    if (row < 0 || row >= Rows() || col < 0 || col >= columnCount())
        return nullptr;
    if (row == 0)
        return horizontalHeaderItem(col);
    auto* found = item(row - 1, col);
    if (found == nullptr) {
        found = new QTableWidgetItem();
        const_cast<FlexGrid*>(this)->setItem(row - 1, col, found);
    }
    return found;
}

void FlexGrid::setRows(int rows) {
    // The heading always remains, so 0 or less counts as 1 and leaves no table rows.
    setRowCount(std::max(rows, 1) - 1);
    // Shrinking from 6 rows to 3 moves a current row of 5 to 2.
    row_ = std::min(row_, Rows() - 1);
}

void FlexGrid::setRow(int row) {
    row_ = std::clamp(row, 0, Rows() - 1);
    // The heading has no table cell to make current. The highlight is not repainted here; that
    // takes a call to setColSel.
    if (row_ > 0)
        setCurrentCell(row_ - 1, col_, QItemSelectionModel::NoUpdate);
}

void FlexGrid::setCol(int col) {
    col_ = std::clamp(col, 0, columnCount() - 1);
    if (row_ > 0)
        setCurrentCell(row_ - 1, col_, QItemSelectionModel::NoUpdate);
}

void FlexGrid::setColSel(int col) {
    colSel_ = col;
    // Shown as the highlighted cells of the current row.
    for (int row = 1; row < Rows(); ++row) {
        for (int c = 0; c < columnCount(); ++c) {
            // The span may run either way: with col_ at 4 and `col` at 1, columns 1 to 4 are
            // marked. Every row is visited, so the mark on the former row goes away. With the
            // heading current, no row is marked.
            bool selected = row == row_ && c >= std::min(col_, col) && c <= std::max(col_, col);
            QTableWidgetItem* item = cell(row, c);
            int colour = item->data(kColourRole).toInt();
            if (selected)
                item->setBackground(palette().highlight());
            else if (colour != 0)
                item->setBackground(fromBgr(colour));
            else
                item->setBackground(QBrush());
            item->setForeground(selected ? palette().highlightedText() : QBrush());
        }
    }
}

QString FlexGrid::TextMatrix(int row, int col) const {
    QTableWidgetItem* item = cell(row, col);
    return item != nullptr ? item->text() : QString();
}

void FlexGrid::setTextMatrix(int row, int col, const QString& text) {
    if (QTableWidgetItem* item = cell(row, col))
        item->setText(text);
}

int FlexGrid::CellBackColor() const {
    QTableWidgetItem* item = cell(row_, col_);
    return item != nullptr ? item->data(kColourRole).toInt() : 0;
}

void FlexGrid::setCellBackColor(int colour) {
    QTableWidgetItem* item = cell(row_, col_);
    if (item == nullptr)
        return;
    // Stored as well as painted, so that setColSel can bring the colour back once the highlight
    // leaves the cell.
    item->setData(kColourRole, colour);
    item->setBackground(colour != 0 ? QBrush(fromBgr(colour)) : QBrush());
}

void FlexGrid::setColWidth(int col, int twips) {
    setColumnWidth(col, px(twips));
}

// Empties the heading too, but keeps the number of rows and the current position.
void FlexGrid::Clear() {
    for (int row = 0; row < Rows(); ++row) {
        for (int col = 0; col < columnCount(); ++col) {
            QTableWidgetItem* item = cell(row, col);
            item->setText(QString());
            item->setData(kColourRole, 0);
            item->setBackground(QBrush());
            item->setForeground(QBrush());
        }
    }
}

} // namespace platform
