/*
 * Keeps a folder path without its final slashes and joins file names to it.
 */
#include "ProgramFolder.h"

#include <utility>

namespace files {

ProgramFolder::ProgramFolder(std::string path) : path_(std::move(path)) {
    while (path_.size() > 1 && path_.back() == '/')
        path_.pop_back();
}

std::string ProgramFolder::file(std::string_view name) const {
    // For the root, "x" gives "/x", not "//x".
    return (path_ == "/" ? std::string() : path_) + "/" + std::string(name);
}

} // namespace files
