#pragma once

#include <map>
#include <string>
#include <string_view>

namespace testing_support {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder's path, without a final "/".
    const std::string& path() const { return path_; }

    /// `relative` inside the folder.
    std::string at(std::string_view relative) const { return path_ + "/" + std::string(relative); }

    /// Writes `bytes` to `relative`, creating the folders on the way; gives the full path.
    std::string write(std::string_view relative, std::string_view bytes) const;

    /// Creates the folder `relative` (and those above it); gives its path ending in "/".
    std::string folder(std::string_view relative) const;

private:
    std::string path_;
};

/// The whole content of the file at `path`; throws when it cannot be read.
std::string readBytes(const std::string& path);

/// Every regular file below `root`, by path, with its bytes.
std::map<std::string, std::string> contentsBelow(const std::string& root);

/// Whether something exists at `path` (a dangling link counts).
bool exists(const std::string& path);

} // namespace testing_support
