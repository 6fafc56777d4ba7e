#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace testing_support {

/// The controls of `window` that a screen reader, going through the accessibility interface,
/// could not name: an input, combo box, table, list or progress bar without a name (a combo box
/// named only by its current value counts as unnamed), and buttons that share a name.
QStringList unnamedControls(QWidget* window);

/// Makes `window` the active one, puts the focus on `first`, and presses Tab `presses` times:
/// the controls that had the focus after each press, in order.
std::vector<QWidget*> focusAfterTabs(QWidget* window, QWidget* first, int presses);

/// Where `stops` (as `focusAfterTabs` gives them) shows the focus staying on one control for two
/// presses of Tab in a row, that control's name; empty when Tab always went on.
QString trappedIn(QWidget* first, const std::vector<QWidget*>& stops);

} // namespace testing_support
