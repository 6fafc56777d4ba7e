#pragma once

#include <string>
#include <string_view>

namespace store {

/// The folder that holds the running program, where the store and the scratch files live.
class ProgramFolder {
public:
    explicit ProgramFolder(std::string path);

    /// The folder of the executable that is running now.
    static ProgramFolder ofRunningProgram();

    const std::string& path() const { return path_; }

    /// The fixed-name file `name` in this folder.
    std::string file(std::string_view name) const;

private:
    std::string path_;
};

inline constexpr std::string_view kStoreFileName = "data.mdb";
inline constexpr std::string_view kSettingsFileName = "data.ini";

} // namespace store
