/*
 * Picks the folder for a program's data and makes it when it is missing. The candidates are tried
 * in a fixed order: the program's own folder, then the XDG one, then the one under the home
 * folder; only the last two are ever created. A failure travels as DataFolderError up to the entry
 * point for the running program, which turns it into a message and an empty result.
 */
#include "DataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

bool isAbsolute(const std::optional<std::string>& path) {
    return path && path->starts_with('/');
}

/// An installed program keeps nothing beside itself, even when root, who may write there, runs it.
bool keepsDataBesideItself(const DataFolderPlace& place) {
    std::error_code error;
    // With an error code this gives false instead of throwing, for instance when there is no
    // installed folder; the write test then decides.
    if (std::filesystem::equivalent(place.programFolder, place.installedFolder, error))
        return false;
    return access(place.programFolder.c_str(), W_OK | X_OK) == 0;
}

/// Makes `folder` and the folders missing above it, each 0700 whatever the umask.
void makeFolders(const std::string& folder) {
    struct stat status {};
    // An existing folder ends the climb and keeps its mode. A link to a folder counts, since stat
    // follows it.
    if (stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode))
            throw DataFolderError("cannot make the folder " + folder + ": a file of that name is in the way");
        return;
    }
    std::string parent = std::filesystem::path(folder).parent_path().string();
    // The root is its own parent, which stops the recursion. With only /home/u there,
    // /home/u/.local/share/p makes .local, share and p in that order.
    if (parent != folder)
        makeFolders(parent);
    if (mkdir(folder.c_str(), 0700) != 0) {
        if (errno == EEXIST) // made meanwhile by another start
            return;
        throw DataFolderError("cannot make the folder " + folder + ": " + std::strerror(errno));
    }
    // mkdir takes the umask off the mode: a umask of 0300 would leave 0400, a folder its owner
    // could not enter.
    if (chmod(folder.c_str(), 0700) != 0)
        throw DataFolderError("cannot make the folder " + folder + " private: " + std::strerror(errno));
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> homeFolder() {
    auto home = environment("HOME");
    if (isAbsolute(home))
        return home;
    // With HOME unset, empty or relative, the user database is asked. Its answer is not checked
    // here: chooseDataFolder takes it only if it is absolute.
    if (const passwd* user = getpwuid(geteuid()); user != nullptr && user->pw_dir != nullptr)
        return std::string(user->pw_dir);
    return std::nullopt;
}

} // namespace

ProgramFolder chooseDataFolder(std::string_view programName, const DataFolderPlace& place) {
    if (keepsDataBesideItself(place))
        return ProgramFolder(place.programFolder);
    std::string base;
    // The XDG rules say a relative path in their variables is to be ignored.
    if (isAbsolute(place.xdgDataHome))
        base = *place.xdgDataHome;
    else if (isAbsolute(place.home))
        base = ProgramFolder(*place.home).file(".local/share");
    else
        throw DataFolderError("cannot find a folder for the data of " + std::string(programName) + ": " +
                              place.programFolder + " cannot be written and the home folder is unknown");
    ProgramFolder dataFolder(ProgramFolder(base).file(programName));
    makeFolders(dataFolder.path());
    return dataFolder;
}

std::optional<ProgramFolder> dataFolderOfRunningProgram(std::string_view programName, std::ostream& err) {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        err << programName << ": cannot find the program's own folder: " << error.message() << "\n";
        return std::nullopt;
    }
    try {
        return chooseDataFolder(programName, {executable.parent_path().string(), INSTALLED_PROGRAM_FOLDER,
                                              environment("XDG_DATA_HOME"), homeFolder()});
    } catch (const DataFolderError& problem) {
        err << programName << ": " << problem.what() << "\n";
        return std::nullopt;
    }
}

} // namespace files
