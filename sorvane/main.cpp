#include "CommandLine.h"
#include "Form1.h"

#include "platform/WindowProgram.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const store::ProgramFolder programFolder = store::ProgramFolder::ofRunningProgram();
    if (argc > 1) {
        std::vector<std::string> arguments(argv + 1, argv + argc);
        return sorvane::runCommandLine(arguments, programFolder, std::cout, std::cerr);
    }
    return platform::runWindowProgram(
        argc, argv, QStringLiteral("Sorvane"), programFolder,
        [](store::Store& store, platform::Dialogs& dialogs, const store::ProgramFolder& folder) {
            return std::make_unique<sorvane::Form1>(store, dialogs, folder);
        });
}
