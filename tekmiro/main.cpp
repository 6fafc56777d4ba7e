#include "Form1.h"

#include "platform/WindowProgram.h"

#include "store/InitStoreCommand.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const store::ProgramFolder programFolder = store::ProgramFolder::ofRunningProgram();
    if (argc > 1) {
        if (argc == 2 && std::string(argv[1]) == "--init-store")
            return store::runInitStoreCommand("tekmiro", programFolder, std::cout, std::cerr);
        std::cerr << "Usage: tekmiro [--init-store]\n";
        return 2;
    }
    return platform::runWindowProgram(
        argc, argv, QStringLiteral("Tekmiro"), programFolder,
        [](store::Store& store, platform::Dialogs& dialogs, const store::ProgramFolder& folder) {
            return std::make_unique<tekmiro::Form1>(store, dialogs, folder);
        });
}
