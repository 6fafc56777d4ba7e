#include "BusyRepainter.h"

#include <QCoreApplication>

namespace platform {

namespace {
constexpr int kPaintEveryMs = 40;
}

BusyRepainter::BusyRepainter() {
    sinceLastPaint_.start();
}

void BusyRepainter::tick() {
    if (sinceLastPaint_.elapsed() < kPaintEveryMs)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceLastPaint_.restart();
}

} // namespace platform
