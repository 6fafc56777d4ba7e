/*
 * Inspects a Qt window for accessibility in two ways. One walks the tree of accessible interfaces
 * and collects controls without a usable name of their own; the other sends real Tab presses,
 * records where the focus lands, and has that record searched for a place where it stopped moving.
 */
#include "KeyboardAndNames.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <map>

namespace testing_support {

namespace {

QString describe(QAccessibleInterface* control) {
    QObject* object = control->object();
    return QStringLiteral("%1 (role %2)")
        .arg(object ? object->objectName() : QStringLiteral("?"))
        .arg(static_cast<int>(control->role()));
}

// Goes depth first, adding complaints to `unnamed`; `buttons` is shared by the whole recursion, so
// equal names are found even between buttons in different containers.
void walk(QAccessibleInterface* parent, QStringList& unnamed, std::map<QString, QString>& buttons) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* control = parent->child(i);
        // Skipping an invisible control skips everything below it too.
        if (control == nullptr || control->state().invisible)
            continue;
        const QAccessible::Role role = control->role();
        const QString name = control->text(QAccessible::Name).trimmed();
        switch (role) {
        case QAccessible::EditableText:
        case QAccessible::Table:
        case QAccessible::List:
        case QAccessible::ProgressBar:
            if (name.isEmpty())
                unnamed << describe(control);
            break;
        case QAccessible::ComboBox: {
            // On Linux a combo box's name is its value; its own name comes from a label that
            // names it or a name set on it.
            const bool labelled = !control->relations(QAccessible::Label).isEmpty() ||
                                  (qobject_cast<QWidget*>(control->object()) &&
                                   !qobject_cast<QWidget*>(control->object())->accessibleName().isEmpty());
            if (!labelled)
                unnamed << describe(control) + QStringLiteral(" named only by its value");
            break;
        }
        case QAccessible::PushButton:
            // emplace keeps the first button of a name, so of three called "OK" the second and the
            // third are each reported against the first.
            if (name.isEmpty())
                unnamed << describe(control);
            else if (auto [other, fresh] = buttons.emplace(name, describe(control)); !fresh)
                unnamed << QStringLiteral("%1 and %2 are both called %3").arg(other->second, describe(control), name);
            break;
        default:
            break;
        }
        // The cells and rows of a table or list are its content, and a combo box's text box is
        // part of it, not controls of their own.
        if (role != QAccessible::Table && role != QAccessible::List && role != QAccessible::ComboBox)
            walk(control, unnamed, buttons);
    }
}

} // namespace

QStringList unnamedControls(QWidget* window) {
    QStringList unnamed;
    std::map<QString, QString> buttons;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    if (root == nullptr)
        return {QStringLiteral("the window has no accessibility interface")};
    walk(root, unnamed, buttons);
    return unnamed;
}

// Keyboard focus follows the active window, so when `window` does not become active no key is sent
// and the list is empty.
std::vector<QWidget*> focusAfterTabs(QWidget* window, QWidget* first, int presses) {
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window))
        return {};
    first->setFocus(Qt::OtherFocusReason);
    std::vector<QWidget*> stops;
    for (int i = 0; i < presses; ++i) {
        // Asked anew for each press, because the key must go to the control the previous Tab
        // reached; without one, the window gets it.
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : window, Qt::Key_Tab);
        stops.push_back(QApplication::focusWidget());
    }
    return stops;
}

// Compares each stop with the one before it, starting from `first`: from A, the stops B, C, C give
// C's name. A return to an earlier control, as in A, B, A, is no trap.
QString trappedIn(QWidget* first, const std::vector<QWidget*>& stops) {
    QWidget* before = first;
    for (QWidget* stop : stops) {
        if (stop == before)
            return stop ? stop->objectName() : QStringLiteral("nothing");
        before = stop;
    }
    return QString();
}

} // namespace testing_support
