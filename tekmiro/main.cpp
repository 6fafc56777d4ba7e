#include "store/InitStoreCommand.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--init-store")
        return store::runInitStoreCommand(store::ProgramFolder::ofRunningProgram(), std::cout, std::cerr);
    std::cerr << "Usage: tekmiro [--init-store]\n";
    return 2;
}
