#pragma once

#include <string>
#include <string_view>

namespace files {

/// The folder where the store, its settings and the scratch files live: the program's own folder,
/// or, for an installed program or one whose folder cannot be written, its user's data folder
/// (see DataFolder.h).
class ProgramFolder {
public:
    explicit ProgramFolder(std::string path);

    const std::string& path() const { return path_; }

    /// The fixed-name file `name` in this folder.
    std::string file(std::string_view name) const;

private:
    std::string path_;
};

inline constexpr std::string_view kStoreFileName = "data.mdb";
inline constexpr std::string_view kSettingsFileName = "data.ini";

} // namespace files
