#include "BusyRepainter.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace platform {

namespace {
constexpr int kPaintEveryMs = 40;
}

/// Takes the user's input to one window while an operation holds it, and says so.
class BusyRepainter::InputRefusal : public QObject {
public:
    explicit InputRefusal(QWidget* window) : window_(window) { QCoreApplication::instance()->installEventFilter(this); }
    ~InputRefusal() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
            break;
        default:
            return false;
        }
        // Message boxes the operation shows are windows of their own, and take their input.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != window_)
            return false;
        // Said at the end of a click or key stroke: a tip goes away at the next press.
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease)
            QToolTip::showText(QCursor::pos(), QString::fromUtf8(refusalText()), widget);
        return true;
    }

private:
    QWidget* window_;
};

BusyRepainter::BusyRepainter(QWidget* window) : refusal_(window ? std::make_unique<InputRefusal>(window) : nullptr) {
    sinceLastPaint_.start();
}

BusyRepainter::~BusyRepainter() {
    // Input that came in since the last paint is refused now, not acted on once the operation is over.
    if (refusal_)
        QCoreApplication::processEvents();
}

const char* BusyRepainter::refusalText() {
    return "処理中です。終わるまでお待ちください。";
}

bool BusyRepainter::due() const {
    return sinceLastPaint_.elapsed() >= kPaintEveryMs;
}

void BusyRepainter::tick() {
    if (!due())
        return;
    QCoreApplication::processEvents(refusal_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    sinceLastPaint_.restart();
}

} // namespace platform
