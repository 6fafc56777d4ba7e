/*
 * Exports one unmangled function that starts the window program and builds a Form1 from what that
 * program passes in.
 */
#include "Form1.h"
#include "WindowsModule.h"

#include "platform/WindowProgram.h"

#include <memory>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) int sorvaneWindowProgram(int argc, char** argv,
                                                                           const files::ProgramFolder* programFolder) {
    // The loader casts a bare symbol address to WindowsEntry, so a drifted signature must stop the
    // build here.
    static_assert(std::is_same_v<decltype(&sorvaneWindowProgram), sorvane::WindowsEntry>);
    return platform::runWindowProgram(
        argc, argv, QStringLiteral("Sorvane"), *programFolder,
        [](store::Store& store, platform::Dialogs& dialogs, const files::ProgramFolder& folder) {
            return std::make_unique<sorvane::Form1>(store, dialogs, folder);
        });
}
