#pragma once

#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace platform {

/// Lets a window of controls placed at fixed positions grow: each control followed here moves
/// and grows by given shares of what the window gained over its first size. The window cannot
/// get smaller than that size.
class Anchoring {
public:
    /// Takes the window's present size as its first and least size.
    explicit Anchoring(QWidget& window);

    /// `control`, where it stands now, moves right by `moveX` and down by `moveY` of the width
    /// and height gained, and grows by `growX` and `growY` of them.
    void follow(QWidget* control, double moveX, double moveY, double growX, double growY);

    /// Places the controls for the window's present size; called from its resize event.
    void apply();

private:
    struct Followed {
        QWidget* control;
        QRect first;
        double moveX, moveY, growX, growY;
    };
    QWidget& window_;
    QSize first_;
    std::vector<Followed> followed_;
};

} // namespace platform
