#pragma once

#include <QComboBox>

namespace platform {

/// A list to choose from, not to type into. Setting its text from code chooses that item and
/// raises `clicked` exactly as a user's pick does, also when the item was already chosen.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownList(QWidget* parent = nullptr);

    QString text() const { return currentText(); }

    /// Chooses the first item with `text` and raises `clicked`; false, with nothing chosen and
    /// nothing raised, when there is no such item.
    bool setText(const QString& text);

signals:
    void clicked();
};

} // namespace platform
