#pragma once

#include <QRect>

namespace platform {

/// The windows are laid out in twips; 15 twips make one pixel.
constexpr int px(int twips) {
    return (twips + 7) / 15;
}

/// A rectangle given as left, top, width and height in twips.
inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

} // namespace platform
