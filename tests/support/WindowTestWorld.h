#pragma once

#include "ScriptedDialogs.h"
#include "TempFolder.h"

#include "store/Store.h"

#include <QApplication>
#include <QWidget>

#include <optional>

namespace testing_support {

/// What a window test needs around its window: a program folder with a fresh store, a folder
/// for the pages it works on, and dialogs that answer from the test's script.
struct WindowTestWorld {
    WindowTestWorld();

    TempFolder program;
    TempFolder tree;
    files::ProgramFolder programFolder;
    std::optional<store::Store> store;
    ScriptedDialogs dialogs;
};

/// The fonts the programs set at start, so that screenshots look as they will.
void useProgramFonts();

/// The visible top-level window named `name`, or nothing.
template <typename Window> Window* shownWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name) && widget->isVisible())
            return dynamic_cast<Window*>(widget);
    }
    return nullptr;
}

} // namespace testing_support

namespace testing_support {

/// Where a control of a window should be, in pixels.
struct ControlPlace {
    const char* name;
    QRect geometry;
};

/// Checks that every control in `places` is on `window` under its name at its place.
void verifyPlaces(QWidget* window, std::initializer_list<ControlPlace> places);

} // namespace testing_support
