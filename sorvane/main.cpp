#include "CommandLine.h"
#include "OpenFileLimit.h"
#include "WindowsModule.h"

#include "store/InitStoreCommand.h"

#include "files/DataFolder.h"

#include <csignal>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    sorvane::allowAllPermittedOpenFiles();
    const std::optional<files::ProgramFolder> programFolder = files::dataFolderOfRunningProgram("sorvane", std::cerr);
    if (!programFolder)
        return sorvane::kExitUsage;
    if (argc > 1) {
        // A reader that stops early (| head) must not end a run halfway: output that cannot be
        // written is dropped and the run reports through its exit status.
        std::signal(SIGPIPE, SIG_IGN);
        if (argc == 2 && std::string_view(argv[1]) == "--init-store")
            return store::runInitStoreCommand("sorvane", *programFolder, std::cout, std::cerr);
        if (argc == 2 && std::string_view(argv[1]) == "--where") {
            std::cout << programFolder->path() << "\n";
            return std::cout.flush() ? sorvane::kExitDone : sorvane::kExitUsage;
        }
        std::vector<std::string> arguments(argv + 1, argv + argc);
        return sorvane::runCommandLine(arguments, *programFolder, std::cout, std::cerr);
    }
    return sorvane::runWindowsModule(argc, argv, *programFolder, std::cerr);
}
