#pragma once

#include <QElapsedTimer>

#include <memory>

class QWidget;

namespace platform {

/// Keeps a window painted during a long operation inside one click: every few hundredths of a
/// second it lets Qt draw. With `window`, a click or key press on that window meanwhile is
/// refused where the user can see it (a tip at the pointer says the operation is going on) and
/// dropped, not kept to act once the operation is over; without one, user input waits until it
/// ends.
class BusyRepainter {
public:
    explicit BusyRepainter(QWidget* window = nullptr);
    ~BusyRepainter();
    BusyRepainter(const BusyRepainter&) = delete;
    BusyRepainter& operator=(const BusyRepainter&) = delete;

    /// Called often during the operation; cheap when it is not yet time to draw.
    void tick();

    /// Whether it is time to draw, so that the next `tick` draws.
    bool due() const;

    /// The words of the tip that refuses input.
    static const char* refusalText();

private:
    class InputRefusal;
    QElapsedTimer sinceLastPaint_;
    std::unique_ptr<InputRefusal> refusal_;
};

} // namespace platform
