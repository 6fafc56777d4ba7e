/*
 * Shows two versions of a text in two read-only boxes, with matching lines level and changes
 * coloured. showChange turns the runs of a comparison into two lists of rows of equal length,
 * filling the shorter side of a change with empty rows. That equal length is what lets the linked
 * scroll bars keep counterparts beside each other. Colours are laid over the text afterwards, one
 * per row, and the numbers of the changed rows are kept in changedRows_.
 */
#include "SideBySideView.h"

#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace platform {

namespace {

const QColor kRemoved(255, 220, 220);
const QColor kAdded(210, 245, 210);
const QColor kMissing(230, 230, 230);

QPlainTextEdit* box(QWidget* parent, const char* name) {
    auto* created = new QPlainTextEdit(parent);
    created->setObjectName(QString::fromLatin1(name));
    created->setReadOnly(true);
    created->setLineWrapMode(QPlainTextEdit::NoWrap);
    created->setUndoRedoEnabled(false);
    // Only read: Tab goes on to the next control rather than stay in the text.
    created->setTabChangesFocus(true);
    return created;
}

/// Marks the lines of `box` with their colours; an invalid colour leaves a line plain.
void colourLines(QPlainTextEdit* box, const std::vector<QColor>& colours) {
    QList<QTextEdit::ExtraSelection> selections;
    // Colours and blocks are walked in step, so there must be one colour per line. An empty
    // comparison leaves one empty block and no colours, and nothing is marked.
    QTextBlock block = box->document()->firstBlock();
    for (const QColor& colour : colours) {
        if (colour.isValid()) {
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(block);
            selection.format.setBackground(colour);
            selection.format.setProperty(QTextFormat::FullWidthSelection, true);
            selections.append(selection);
        }
        block = block.next();
    }
    box->setExtraSelections(selections);
}

} // namespace

SideBySideView::SideBySideView(QWidget* parent)
    : QWidget(parent), before_(box(this, "beforeBox")), after_(box(this, "afterBox")) {
    before_->setAccessibleName(QStringLiteral("更新前"));
    after_->setAccessibleName(QStringLiteral("更新後"));
    // Scrolling either side scrolls the other, so a line stays beside its counterpart.
    connect(before_->verticalScrollBar(), &QScrollBar::valueChanged, after_->verticalScrollBar(),
            &QScrollBar::setValue);
    // The two-way link does not loop: a scroll bar emits valueChanged only when its value really
    // changes, so the echo ends at the side that started it.
    connect(after_->verticalScrollBar(), &QScrollBar::valueChanged, before_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(before_->horizontalScrollBar(), &QScrollBar::valueChanged, after_->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(after_->horizontalScrollBar(), &QScrollBar::valueChanged, before_->horizontalScrollBar(),
            &QScrollBar::setValue);
}

void SideBySideView::showChange(const text::TextComparison& change) {
    const std::vector<text::DiffRun>& runs = change.runs;
    auto before = [&change](std::size_t line) { return QString::fromStdString(change.before[line]); };
    auto after = [&change](std::size_t line) { return QString::fromStdString(change.after[line]); };
    QStringList left;
    QStringList right;
    std::vector<QColor> leftColours;
    std::vector<QColor> rightColours;
    changedRows_.clear();
    // The next line to take from each side. They advance only when a real line is placed, so
    // filler rows do not put them out of step with the runs.
    std::size_t b = 0;
    std::size_t a = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const text::DiffRun& run = runs[r];
        if (run.kind == text::DiffRun::Kind::Same) {
            for (std::size_t i = 0; i < run.count; ++i) {
                left.append(before(b++));
                right.append(after(a++));
                leftColours.emplace_back();
                rightColours.emplace_back();
            }
            continue;
        }
        // Removed lines stand beside the added lines that replace them.
        std::size_t removed = run.kind == text::DiffRun::Kind::Removed ? run.count : 0;
        // Removed 3 followed by Added 1 gives removed = 3 and added = 1: three rows, the first
        // with text on both sides, the other two with grey filler on the right. The extra step of
        // r keeps the Added run from being shown again. An Added run that comes before a Removed
        // one is not paired and gets rows of its own.
        std::size_t added = run.kind == text::DiffRun::Kind::Added ? run.count : 0;
        if (removed > 0 && r + 1 < runs.size() && runs[r + 1].kind == text::DiffRun::Kind::Added)
            added = runs[++r].count;
        for (std::size_t i = 0; i < std::max(removed, added); ++i) {
            // Taken before the append, so the size is the index of the row about to be added; it
            // holds for both sides.
            changedRows_.push_back(static_cast<int>(left.size()));
            left.append(i < removed ? before(b++) : QString());
            leftColours.push_back(i < removed ? kRemoved : kMissing);
            right.append(i < added ? after(a++) : QString());
            rightColours.push_back(i < added ? kAdded : kMissing);
        }
    }
    // Each entry has to be a single line, as a break inside one would shift the colours of the
    // rows below it.
    before_->setPlainText(left.join(QChar(u'\n')));
    after_->setPlainText(right.join(QChar(u'\n')));
    // Has to follow setPlainText, because the selections hold cursors into the blocks of the new
    // text.
    colourLines(before_, leftColours);
    colourLines(after_, rightColours);
}

void SideBySideView::clear() {
    changedRows_.clear();
    before_->clear();
    after_->clear();
    before_->setExtraSelections({});
    after_->setExtraSelections({});
}

void SideBySideView::setTextFont(const QFont& font) {
    before_->setFont(font);
    after_->setFont(font);
}

// The boxes are in no layout, so this alone places them, with a gap of 4 pixels. At width 401,
// half is 200: the left box is 198 wide and the right one starts at 202 and takes the remaining
// 199.
void SideBySideView::resizeEvent(QResizeEvent*) {
    const int half = width() / 2;
    before_->setGeometry(0, 0, half - 2, height());
    after_->setGeometry(half + 2, 0, width() - half - 2, height());
}

} // namespace platform
