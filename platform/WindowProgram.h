#pragma once

#include "Dialogs.h"

#include "files/ProgramFolder.h"
#include "store/Store.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform {

using MainWindowFactory = std::function<std::unique_ptr<QWidget>(store::Store&, Dialogs&, const files::ProgramFolder&)>;

/// Starts one of the window programs: Qt with the program's name and fonts, the store of the
/// program folder (asking to create a missing one), then the main window until it closes.
/// Gives the exit status.
int runWindowProgram(int argc, char** argv, const QString& name, const files::ProgramFolder& programFolder,
                     const MainWindowFactory& makeMainWindow);

} // namespace platform
