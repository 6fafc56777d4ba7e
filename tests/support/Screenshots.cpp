/*
 * Grabs a widget's pixels into a PNG, first creating the target folder, which saving would not.
 */
#include "Screenshots.h"

#include <QDir>
#include <QWidget>

namespace testing_support {

void saveScreenshot(QWidget* window, const QString& name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    window->grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

} // namespace testing_support
