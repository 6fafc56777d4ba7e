#pragma once

#include "ProgramFolder.h"

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace files {

/// No folder for the program's data could be found or made.
class DataFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What the choice of a program's data folder looks at.
struct DataFolderPlace {
    std::string programFolder;              ///< the folder of the running executable
    std::string installedFolder;            ///< the folder that an installation puts the programs in
    std::optional<std::string> xdgDataHome; ///< $XDG_DATA_HOME, when set
    std::optional<std::string> home;        ///< the user's home folder, when known
};

/// The folder where the program `programName` keeps its store, data.ini and scratch files.
/// A program whose own folder it can write (a build folder, a copy anywhere) keeps them there.
/// An installed program, or one whose folder it cannot write, keeps them per user in
/// $XDG_DATA_HOME/`programName`, or $HOME/.local/share/`programName` when XDG_DATA_HOME is unset,
/// empty or not an absolute path; the folders missing on the way are made, mode 0700.
/// Throws DataFolderError when no such folder can be found or made.
ProgramFolder chooseDataFolder(std::string_view programName, const DataFolderPlace& place);

/// chooseDataFolder for the program that is running now, from its executable and environment;
/// nothing when there is none, after saying why on `err` (beginning with `programName`).
std::optional<ProgramFolder> dataFolderOfRunningProgram(std::string_view programName, std::ostream& err);

} // namespace files
