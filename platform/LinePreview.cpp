#include "LinePreview.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cstring>

namespace platform {

namespace {

/// Space between the frame and the text, as in the other text boxes.
constexpr int kMargin = 4;
/// A line is laid out as a whole when it comes into sight, at some milliseconds per 10,000
/// characters, so a page of very long lines would stall the box; past this many bytes (some
/// hundred thousand pixels) the rest of a line is left out, and an ellipsis says so.
constexpr std::size_t kLongestShown = 32 * 1024;
/// Pixels per click of a horizontal scroll arrow, as in the other text boxes.
constexpr int kHorizontalStep = 20;

qreal naturalWidth(const QTextLayout& layout) {
    return layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
}

/// The next `c` in `data` from `from` on, or `size` when there is none.
std::size_t next(const char* data, std::size_t size, std::size_t from, char c) {
    const void* found = from < size ? std::memchr(data + from, c, size - from) : nullptr;
    return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : size;
}

} // namespace

LinePreview::LinePreview(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(kHorizontalStep);
    setText(QString());
}

LinePreview::~LinePreview() = default;

QString LinePreview::text() const {
    if (crLfOnly_)
        return QString::fromStdString(utf8_);
    std::string joined;
    joined.reserve(utf8_.size() + lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            joined += "\r\n";
        joined.append(utf8_, lines_[i].start, lines_[i].length);
    }
    return QString::fromStdString(joined);
}

void LinePreview::setText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    setUtf8Text(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void LinePreview::setUtf8Text(std::string_view text) {
    // The text and its list of lines keep their memory, so that the next long text goes where
    // this one was.
    utf8_.assign(text);
    lines_.clear();
    crLfOnly_ = true;
    longestLine_ = 0;

    // One pass over the breaks; a CR or an LF is never part of a longer UTF-8 sequence.
    const char* data = utf8_.data();
    const std::size_t size = utf8_.size();
    std::size_t start = 0;
    std::size_t nextCr = next(data, size, 0, '\r');
    std::size_t nextLf = next(data, size, 0, '\n');
    for (;;) {
        const std::size_t end = std::min(nextCr, nextLf);
        if (lines_.empty() || end - start > lines_[static_cast<std::size_t>(longestLine_)].length)
            longestLine_ = static_cast<int>(lines_.size());
        lines_.push_back({start, end - start});
        if (end == size)
            break;
        if (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') {
            start = end + 2;
        } else {
            crLfOnly_ = false;
            start = end + 1;
        }
        if (nextCr < start)
            nextCr = next(data, size, start, '\r');
        if (nextLf < start)
            nextLf = next(data, size, start, '\n');
    }

    forgetLayouts();
    widest_ = -1;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

int LinePreview::firstVisibleLine() const {
    return verticalScrollBar()->value();
}

int LinePreview::visibleLineCount() const {
    return std::max(1, static_cast<int>((viewport()->height() - 2 * kMargin) / lineHeight()));
}

QString LinePreview::lineText(int index) const {
    const Line& line = lines_[static_cast<std::size_t>(index)];
    if (line.length <= kLongestShown)
        return QString::fromUtf8(utf8_.data() + line.start, static_cast<qsizetype>(line.length));
    // Cut before a whole character, not inside one.
    std::size_t length = kLongestShown;
    while (length > 0 && (static_cast<unsigned char>(utf8_[line.start + length]) & 0xC0) == 0x80)
        --length;
    return QString::fromUtf8(utf8_.data() + line.start, static_cast<qsizetype>(length)) + QChar(u'\u2026');
}

std::unique_ptr<QTextLayout> LinePreview::layOut(int index) const {
    auto layout = std::make_unique<QTextLayout>(lineText(index), font(), viewport());
    // Tab stops stay at the text option's default, as in the other text boxes.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(qreal(INT_MAX));
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

qreal LinePreview::lineHeight() const {
    // Whole pixels, as the other text boxes lay out their lines.
    return std::max(1, qCeil(QFontMetricsF(font()).height()));
}

void LinePreview::forgetLayouts() {
    shown_.clear();
}

void LinePreview::updateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    const int visible = visibleLineCount();
    vertical->setRange(0, std::max(0, lineCount() - visible));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);

    if (widest_ < 0)
        widest_ = naturalWidth(*layOut(longestLine_));
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    horizontal->setRange(0, std::max(0, qCeil(widest_) + 2 * kMargin - width));
    horizontal->setPageStep(std::max(1, width));

    // The area shows or hides its scroll bars only when events are next handled; a window that
    // fills the box and is drawn at once must have them now. Laying them out resizes the text
    // area, which comes back here (and must not lay out again) with new ranges; a scroll bar
    // that appears can call for the other one, hence a second round.
    if (layingOut_)
        return;
    layingOut_ = true;
    for (int round = 0; round < 3; ++round) {
        const QSize before = viewport()->size();
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
        if (viewport()->size() == before)
            break;
    }
    layingOut_ = false;
}

void LinePreview::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const qreal height = lineHeight();
    const int first = firstVisibleLine();
    const qreal left = kMargin - horizontalScrollBar()->value();
    const QRect area = event->rect();
    const int bottom = viewport()->height();

    std::vector<ShownLine> shown;
    qreal widest = widest_;
    for (int index = first; index < lineCount(); ++index) {
        const qreal top = kMargin + (index - first) * height;
        if (top >= bottom)
            break;
        // The lines in sight last time are laid out already; a scroll by a few lines reuses most.
        std::unique_ptr<QTextLayout> layout;
        if (!shown_.empty()) {
            const auto kept = static_cast<std::size_t>(index - shown_.front().index);
            if (index >= shown_.front().index && kept < shown_.size() && shown_[kept].index == index)
                layout = std::move(shown_[kept].layout);
        }
        if (!layout)
            layout = layOut(index);
        if (top < area.bottom() + 1 && top + height > area.top())
            layout->draw(&painter, QPointF(left, top));
        widest = std::max(widest, naturalWidth(*layout));
        shown.push_back({index, std::move(layout)});
    }
    shown_ = std::move(shown);

    // The widest line was only estimated: a wider one in sight widens the scroll range, once
    // this paint is over.
    if (widest > widest_) {
        widest_ = widest;
        QMetaObject::invokeMethod(
            this, [this] { updateScrollBars(); }, Qt::QueuedConnection);
    }
}

void LinePreview::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LinePreview::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::MoveToStartOfDocument)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (event == QKeySequence::MoveToEndOfDocument)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    else if (event == QKeySequence::MoveToStartOfLine)
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (event == QKeySequence::MoveToEndOfLine)
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    else
        QAbstractScrollArea::keyPressEvent(event); // arrows and page keys
}

void LinePreview::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        forgetLayouts();
        widest_ = -1;
        updateScrollBars();
        viewport()->update();
    }
}

void LinePreview::scrollContentsBy(int, int) {
    viewport()->update();
}

} // namespace platform
