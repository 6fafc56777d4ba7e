#include "CommandLine.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty())
        arguments.push_back("--help");
    return sorvane::runCommandLine(arguments, store::ProgramFolder::ofRunningProgram(), std::cout, std::cerr);
}
