#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QTextLayout;

namespace platform {

/// A read-only box for a long text: it keeps the text, in UTF-8, as a list of lines and lays out
/// only the lines in sight, so that a text of any length goes in and shows in time in proportion
/// to its length. It reads and writes its text like `RichTextBox`: CR LF between lines when read,
/// CR, LF or CR LF as line breaks when written. It scrolls by scroll bar, wheel and keys; it has
/// no caret and no selection. The memory of a long text is kept for the next one.
class LinePreview : public QAbstractScrollArea {
public:
    explicit LinePreview(QWidget* parent = nullptr);
    ~LinePreview() override;

    QString text() const;
    void setText(const QString& text);
    /// The same as `setText` for a text in UTF-8, without a copy in UTF-16.
    void setUtf8Text(std::string_view text);
    void clear() { setText(QString()); }

    /// The number of lines; an empty text, or one that ends in a line break, has an empty last line.
    int lineCount() const { return static_cast<int>(lines_.size()); }
    /// The line (from 0) at the top of the box.
    int firstVisibleLine() const;
    /// How many lines the box shows whole at a time (at least 1).
    int visibleLineCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Line {
        std::size_t start = 0;
        std::size_t length = 0;
    };
    struct ShownLine {
        int index = 0;
        std::unique_ptr<QTextLayout> layout;
    };

    QString lineText(int index) const;
    std::unique_ptr<QTextLayout> layOut(int index) const;
    qreal lineHeight() const;
    void forgetLayouts();
    void updateScrollBars();

    std::string utf8_;
    std::vector<Line> lines_;      ///< where in `utf8_`, without their breaks
    bool crLfOnly_ = true;         ///< every break in `utf8_` is CR LF, so `utf8_` is already what `text()` gives
    int longestLine_ = 0;          ///< the line likely to be widest: the one of most bytes
    qreal widest_ = -1;            ///< the widest line known, in pixels; below 0 until measured
    std::vector<ShownLine> shown_; ///< the lines painted last, laid out, for the next paint
    bool layingOut_ = false;       ///< the scroll bars are being laid out
};

} // namespace platform
