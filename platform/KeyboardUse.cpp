#include "KeyboardUse.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPushButton>

#include <vector>

namespace platform {

namespace {

/// Presses the button it watches on Enter. A button outside a dialog takes Enter only as an
/// auto-default one, and that would also change how some styles draw and size it.
class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button == nullptr || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

/// Closes the window it watches on an Escape that no control of it took: a key a control does not
/// use goes on to its window.
class EscapeCloses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape ||
            static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier)
            return false;
        static_cast<QWidget*>(watched)->close();
        return true;
    }
};

} // namespace

void pressFocusedButtonsOnEnter(QWidget& window) {
    auto* presses = new EnterPresses(&window);
    for (QPushButton* button : window.findChildren<QPushButton*>())
        button->installEventFilter(presses);
}

void closeOnEscape(QWidget& window) {
    window.installEventFilter(new EscapeCloses(&window));
}

void letTabLeave(QAbstractItemView& view) {
    view.setTabKeyNavigation(false);
}

void tabInOrder(std::initializer_list<QWidget*> controls) {
    const std::vector<QWidget*> order(controls);
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace platform
