#include "RichTextBox.h"

namespace platform {

RichTextBox::RichTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab goes on to the next control as in every other box; a tab typed here would end up in
    // every page the text is written into.
    setTabChangesFocus(true);
}

QString RichTextBox::text() const {
    QString text = toPlainText();
    text.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    return text;
}

void RichTextBox::setText(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QChar(u'\r'), QChar(u'\n'));
    setPlainText(lines);
}

} // namespace platform
