#pragma once

#include <QElapsedTimer>

namespace platform {

/// Keeps a window painted during a long operation inside one click: every few hundredths of a
/// second it lets Qt draw, while user input waits until the operation ends.
class BusyRepainter {
public:
    BusyRepainter();

    /// Called often during the operation; cheap when it is not yet time to draw.
    void tick();

private:
    QElapsedTimer sinceLastPaint_;
};

} // namespace platform
