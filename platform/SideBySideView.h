#pragma once

#include "text/TextComparison.h"

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <vector>

namespace platform {

/// A text before and after a change, side by side in two read-only boxes that scroll together:
/// the old lines on the left, the new on the right, each line beside its counterpart; removed
/// and added lines are highlighted, with an empty grey line opposite where one side has fewer.
class SideBySideView : public QWidget {
public:
    explicit SideBySideView(QWidget* parent = nullptr);

    /// Shows the lines before and after the change, aligned as its runs (their diff) say.
    void showChange(const text::TextComparison& change);
    void clear();

    /// The font of both boxes.
    void setTextFont(const QFont& font);

    QPlainTextEdit* beforeBox() const { return before_; }
    QPlainTextEdit* afterBox() const { return after_; }
    /// The rows (from 0) shown as changed.
    const std::vector<int>& changedRows() const { return changedRows_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPlainTextEdit* before_;
    QPlainTextEdit* after_;
    std::vector<int> changedRows_;
};

} // namespace platform
