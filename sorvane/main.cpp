#include "CommandLine.h"
#include "Form1.h"

#include "platform/WindowProgram.h"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const store::ProgramFolder programFolder = store::ProgramFolder::ofRunningProgram();
    if (argc > 1) {
        // A reader that stops early (| head) must not end a run halfway: output that cannot be
        // written is dropped and the run reports through its exit status.
        std::signal(SIGPIPE, SIG_IGN);
        std::vector<std::string> arguments(argv + 1, argv + argc);
        return sorvane::runCommandLine(arguments, programFolder, std::cout, std::cerr);
    }
    return platform::runWindowProgram(
        argc, argv, QStringLiteral("Sorvane"), programFolder,
        [](store::Store& store, platform::Dialogs& dialogs, const store::ProgramFolder& folder) {
            return std::make_unique<sorvane::Form1>(store, dialogs, folder);
        });
}
