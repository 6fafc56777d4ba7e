/*
 * Sets up the store and the font that window tests run with, and compares the geometry of named
 * controls.
 */
#include "WindowTestWorld.h"

#include "platform/Fonts.h"

#include <QTest>

namespace testing_support {

WindowTestWorld::WindowTestWorld() : programFolder(program.path()) {
    store::initializeStore(programFolder);
    // The folder must be initialized before this; `std::get` throws if opening gave anything but a
    // store.
    store.emplace(std::move(std::get<store::Store>(store::Store::open(programFolder))));
}

void useProgramFonts() {
    platform::registerFontSubstitutions();
    QApplication::setFont(platform::gothicFont(9));
}

} // namespace testing_support

namespace testing_support {

void verifyPlaces(QWidget* window, std::initializer_list<ControlPlace> places) {
    for (const ControlPlace& place : places) {
        auto* control = window->findChild<QWidget*>(QLatin1String(place.name));
        QVERIFY2(control != nullptr, place.name);
        QCOMPARE(control->geometry(), place.geometry);
    }
}

} // namespace testing_support
