#pragma once

class QCoreApplication;

namespace platform {

/// Makes Qt's own words (the buttons of questions, the pickers, the boxes' context menus) speak
/// Japanese like the rest of the windows, whatever the system's language. False when Qt's
/// Japanese translations are not installed; the words then stay as Qt has them.
bool installJapaneseTranslations(QCoreApplication& application);

} // namespace platform
