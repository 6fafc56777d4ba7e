#pragma once

#include <QObject>

#include <functional>

namespace platform {

/// Calls `handler` whenever `widget` loses the focus to another control of the program (not
/// when the whole window is left for another program, nor for its own pop-up list).
void onLostFocus(QWidget* widget, std::function<void()> handler);

} // namespace platform
