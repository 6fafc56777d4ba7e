/*
 * Computes each control's place from its first geometry and the window's whole gain, not from
 * where it stood last, so rounding errors do not add up over many resizes.
 */
#include "Anchoring.h"

#include <QWidget>

#include <cmath>

namespace platform {

Anchoring::Anchoring(QWidget& window) : window_(window), first_(window.size()) {
    window.setMinimumSize(first_);
}

// Call this while the window still has its first size, since the geometry taken here is measured
// against it.
void Anchoring::follow(QWidget* control, double moveX, double moveY, double growX, double growY) {
    followed_.push_back({control, control->geometry(), moveX, moveY, growX, growY});
}

void Anchoring::apply() {
    const int dx = std::max(0, window_.width() - first_.width());
    const int dy = std::max(0, window_.height() - first_.height());
    // Rounds to the nearest pixel: half of a gain of 101 is 50.5 and becomes 51.
    auto share = [](int gained, double part) { return static_cast<int>(std::lround(gained * part)); };
    for (const Followed& f : followed_)
        f.control->setGeometry(f.first.x() + share(dx, f.moveX), f.first.y() + share(dy, f.moveY),
                               f.first.width() + share(dx, f.growX), f.first.height() + share(dy, f.growY));
}

} // namespace platform
