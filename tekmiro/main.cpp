#include "Form1.h"

#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/StoreStartup.h"

#include "store/InitStoreCommand.h"

#include <QApplication>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const store::ProgramFolder programFolder = store::ProgramFolder::ofRunningProgram();
    if (argc > 1) {
        if (argc == 2 && std::string(argv[1]) == "--init-store")
            return store::runInitStoreCommand(programFolder, std::cout, std::cerr);
        std::cerr << "Usage: tekmiro [--init-store]\n";
        return 2;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tekmiro"));
    platform::registerFontSubstitutions();
    QApplication::setFont(platform::gothicFont(9));
    platform::QtDialogs dialogs;
    auto store = platform::openStoreAtStart(programFolder, dialogs);
    if (!store)
        return 1;
    tekmiro::Form1 window(*store, dialogs, programFolder);
    window.show();
    return QApplication::exec();
}
