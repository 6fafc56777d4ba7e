#include "CommandLine.h"
#include "Form1.h"

#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/StoreStartup.h"

#include <QApplication>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const store::ProgramFolder programFolder = store::ProgramFolder::ofRunningProgram();
    if (argc > 1) {
        std::vector<std::string> arguments(argv + 1, argv + argc);
        return sorvane::runCommandLine(arguments, programFolder, std::cout, std::cerr);
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    platform::registerFontSubstitutions();
    QApplication::setFont(platform::gothicFont(9));
    platform::QtDialogs dialogs;
    auto store = platform::openStoreAtStart(programFolder, dialogs);
    if (!store)
        return 1;
    sorvane::Form1 window(*store, dialogs, programFolder);
    window.show();
    return QApplication::exec();
}
