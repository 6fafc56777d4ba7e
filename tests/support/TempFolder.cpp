/*
 * Gives tests a private folder on disk and small helpers to fill it and read it back. The
 * constructor makes the folder and the destructor removes it, ignoring errors, since a destructor
 * must not throw. Writing and reading are binary, so line ends and bytes of any encoding survive
 * unchanged.
 */
#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace testing_support {

TempFolder::TempFolder() {
    // `mkdtemp` replaces the X's in place, so the pattern has to be a writable string, and it is
    // the real path only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvane-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Give back every permission first, so that a test that took one away still cleans up.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Changing permissions follows links, so a link is skipped to keep files outside the
        // folder untouched.
        if (!it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::write(std::string_view relative, std::string_view bytes) const {
    std::filesystem::path target = at(relative);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + target.string());
    return target.string();
}

std::string TempFolder::folder(std::string_view relative) const {
    std::filesystem::create_directories(at(relative));
    std::string path = at(relative);
    // `relative` may already end in "/", and then no second one is added.
    if (path.back() != '/')
        path += '/';
    return path;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    // An empty file sets the fail bit on `bytes`, yet `str` still gives the empty text.
    bytes << in.rdbuf();
    return bytes.str();
}

std::map<std::string, std::string> contentsBelow(const std::string& root) {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            found[entry.path().string()] = readBytes(entry.path().string());
    }
    return found;
}

bool exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

} // namespace testing_support
