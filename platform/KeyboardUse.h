#pragma once

#include <initializer_list>

class QAbstractItemView;
class QWidget;

namespace platform {

/// Enter (or the keypad's Enter) on a focused button of `window` presses it, as Space does: a
/// user from Windows presses Enter. Buttons added to the window later are not covered.
void pressFocusedButtonsOnEnter(QWidget& window);

/// Escape closes `window` as its close button or cancel would: the window's close handling
/// decides, so a window busy with a run stays open.
void closeOnEscape(QWidget& window);

/// Tab and Shift+Tab leave `view` for the next control instead of moving between its cells;
/// the arrow keys still move inside it.
void letTabLeave(QAbstractItemView& view);

/// Tab goes through `controls` in the order given: top to bottom, left to right on the window.
void tabInOrder(std::initializer_list<QWidget*> controls);

} // namespace platform
