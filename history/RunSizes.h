#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace history {

/// The room that each finished run takes on disk, as measured once, by run number. A finished
/// run's folder never changes again, so its size is remembered in the history folder rather
/// than measured anew, file by file, at every run's start and end.
using RunSizes = std::map<std::uint64_t, std::uint64_t>;

/// The file in the history folder that remembers the finished runs' sizes.
inline constexpr std::string_view kRunSizesFile = "sizes";

/// The sizes remembered in the history folder at `historyPath`; none where the file is missing
/// or was not written to its end.
RunSizes rememberedRunSizes(const std::string& historyPath);

/// Remembers `sizes` in the history folder at `historyPath`, replacing what it remembered. Only a
/// shortcut: where it cannot be written, the runs are measured again next time.
void rememberRunSizes(const std::string& historyPath, const RunSizes& sizes);

} // namespace history
