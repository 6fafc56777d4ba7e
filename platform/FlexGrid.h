#pragma once

#include <QTableWidget>

namespace platform {

/// A grid in the flex-grid manner: row 0 is a fixed header row, data rows follow; the program
/// moves a current cell (`Row`, `Col`), selects from it to `ColSel`, and reads and writes the
/// text and the background colour (0xBBGGRR, 0 for the default) of cells. A click on a data
/// cell makes it current and then raises `clicked`; a click anywhere else raises nothing. The
/// arrow keys move the current row, so what the user sees as current is what the program acts
/// on; Space or Enter on it is a click. Tab leaves the grid.
class FlexGrid : public QTableWidget {
    Q_OBJECT
public:
    FlexGrid(int columns, QWidget* parent = nullptr);

    int Rows() const { return rowCount() + 1; }
    void setRows(int rows);

    int Row() const { return row_; }
    void setRow(int row);
    int Col() const { return col_; }
    void setCol(int col);
    /// Selects the current row from the current column to `col`.
    void setColSel(int col);

    QString TextMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);

    /// The text of the current cell.
    QString Text() const { return TextMatrix(row_, col_); }
    void setText(const QString& text) { setTextMatrix(row_, col_, text); }

    /// The background colour of the current cell; 0 when it was never set.
    int CellBackColor() const;
    void setCellBackColor(int colour);

    void setColWidth(int col, int twips);

    /// Empties every cell, header included, and forgets every colour; the shape stays.
    void Clear();

signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    /// Makes the cell at view position (`row`, `col`) current as a click would.
    void clickCell(int row, int col);

    QTableWidgetItem* cell(int row, int col) const;

    int row_ = 0;
    int col_ = 0;
    int colSel_ = 0; ///< the other end of the highlighted span of the current row
};

} // namespace platform
