#pragma once

#include <QPlainTextEdit>

namespace platform {

/// A multi-line text box whose text is read with CR LF between lines and written with CR,
/// LF or CR LF as line breaks. Tab and Shift+Tab move the focus rather than type a tab.
class RichTextBox : public QPlainTextEdit {
public:
    explicit RichTextBox(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
};

} // namespace platform
