/*
 * Watches a widget through an event filter and calls a handler when focus leaves it, except for a
 * window switch or a pop-up.
 */
#include "LostFocus.h"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

namespace platform {

namespace {

class LostFocusFilter : public QObject {
public:
    LostFocusFilter(QObject* parent, std::function<void()> handler) : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                handler_();
        }
        // The handler has run by now; passing the event on lets the widget still process its own
        // focus loss.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> handler_;
};

} // namespace

void onLostFocus(QWidget* widget, std::function<void()> handler) {
    widget->installEventFilter(new LostFocusFilter(widget, std::move(handler)));
}

} // namespace platform
