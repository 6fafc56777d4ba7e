/*
 * Sets Qt up, opens the store and hands it to the factory's window, then stays in the event loop
 * until the program ends; without a store it gives 1 and makes no window.
 */
#include "WindowProgram.h"

#include "Fonts.h"
#include "JapaneseTranslations.h"
#include "StoreStartup.h"

#include <QApplication>

namespace platform {

int runWindowProgram(int argc, char** argv, const QString& name, const files::ProgramFolder& programFolder,
                     const MainWindowFactory& makeMainWindow) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(name);
    installJapaneseTranslations(application);
    registerFontSubstitutions();
    QApplication::setFont(gothicFont(9));
    QtDialogs dialogs;
    auto store = openStoreAtStart(programFolder, dialogs);
    if (!store)
        return 1;
    // Declared after the store and the dialogs, the window is destroyed before them, so the
    // references it was given stay good for its whole life.
    std::unique_ptr<QWidget> window = makeMainWindow(*store, dialogs, programFolder);
    window->show();
    return QApplication::exec();
}

} // namespace platform
