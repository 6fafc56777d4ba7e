/*
 * Passes a user's pick on as `clicked`, and lets code choose an item by its text with the same
 * signal.
 */
#include "DropDownList.h"

namespace platform {

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    connect(this, &QComboBox::activated, this, &DropDownList::clicked);
}

bool DropDownList::setText(const QString& text) {
    int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // With no match the index is -1, which clears the current choice.
    setCurrentIndex(index);
    if (index < 0)
        return false;
    // setCurrentIndex does not raise `activated`, so the signal is sent by hand, and only once.
    emit clicked();
    return true;
}

} // namespace platform
