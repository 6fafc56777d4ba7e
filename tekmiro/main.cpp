/*
 * Finds the program folder, then either runs the command that initialises the store or opens the
 * main window. A folder that is not found and wrong arguments both end with status 2.
 */
#include "Form1.h"

#include "store/InitStoreCommand.h"
#include "platform/WindowProgram.h"

#include "files/DataFolder.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const std::optional<files::ProgramFolder> programFolder = files::dataFolderOfRunningProgram("tekmiro", std::cerr);
    if (!programFolder)
        return 2;
    // Only a lone --init-store is accepted, so the window starts without arguments.
    if (argc > 1) {
        if (argc == 2 && std::string(argv[1]) == "--init-store")
            return store::runInitStoreCommand("tekmiro", *programFolder, std::cout, std::cerr);
        std::cerr << "Usage: tekmiro [--init-store]\n";
        return 2;
    }
    return platform::runWindowProgram(
        argc, argv, QStringLiteral("Tekmiro"), *programFolder,
        [](store::Store& store, platform::Dialogs& dialogs, const files::ProgramFolder& folder) {
            return std::make_unique<tekmiro::Form1>(store, dialogs, folder);
        });
}
