/*
 * Holds the program's folder path without trailing slashes and builds file paths in it.
 */
#include "ProgramFolder.h"

#include <filesystem>
#include <stdexcept>

namespace store {

ProgramFolder::ProgramFolder(std::string path) : path_(std::move(path)) {
    // "/d//" becomes "/d", but a lone "/" stays.
    while (path_.size() > 1 && path_.back() == '/')
        path_.pop_back();
}

ProgramFolder ProgramFolder::ofRunningProgram() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw std::runtime_error("cannot find the program's own folder: " + error.message());
    return ProgramFolder(executable.parent_path().string());
}

std::string ProgramFolder::file(std::string_view name) const {
    // The root already is the slash, so it is left out to give "/name" rather than "//name".
    return (path_ == "/" ? std::string() : path_) + "/" + std::string(name);
}

} // namespace store
