#pragma once

#include <QString>

class QWidget;

namespace testing_support {

/// Saves a picture of `window` as build/screenshots/`name`.png, for a person to look at.
void saveScreenshot(QWidget* window, const QString& name);

} // namespace testing_support
