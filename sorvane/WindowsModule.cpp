/*
 * Loads the windows' shared library at run time and hands control to its entry function; each
 * failure on the way is written to the given stream and ends in kExitUsage.
 */
#include "WindowsModule.h"

#include "CommandLine.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace sorvane {

int runWindowsModule(int argc, char** argv, const files::ProgramFolder& programFolder, std::ostream& err) {
    // Where the module lies from the program, in the build as where installed.
    std::error_code unknown;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", unknown);
    if (unknown) {
        err << "sorvane: cannot open the windows: cannot find where the program lies: " << unknown.message() << "\n";
        return kExitUsage;
    }
    const std::string module = (program.parent_path() / SORVANE_WINDOWS_MODULE).lexically_normal().string();
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = handle ? dlsym(handle, kWindowsEntry) : nullptr;
    // One test covers both failures, because entry stays null when dlopen gave no handle; dlerror
    // then speaks of whichever call failed.
    if (!entry) {
        const char* why = dlerror();
        err << "sorvane: cannot open the windows: " << (why ? why : module.c_str()) << "\n";
        return kExitUsage;
    }
    return reinterpret_cast<WindowsEntry>(entry)(argc, argv, &programFolder);
}

} // namespace sorvane
