#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace history {

/// What tells that a run's folder is still as it was: the last change of its entries and the
/// length of its records (a run that goes on again adds both).
struct RunState {
    std::int64_t folderChanged = 0; ///< nanoseconds
    std::uint64_t recordsLength = 0;
    bool operator==(const RunState&) const = default;
};

/// The state of the run folder at `folder`; nothing where it cannot be looked at.
std::optional<RunState> runStateOf(const std::string& folder);

/// The room a finished run took on disk (at most; never less), and the state its folder was in.
struct RememberedSize {
    std::uint64_t bytes = 0;
    RunState state;
    bool operator==(const RememberedSize&) const = default;
};

/// The remembered sizes of finished runs, by run number: a finished run's folder does not
/// change, so its size is taken once rather than measured anew, file by file, at every run's
/// start and end.
using RunSizes = std::map<std::uint64_t, RememberedSize>;

/// The file in the history folder that remembers the finished runs' sizes.
inline constexpr std::string_view kRunSizesFile = "sizes";

/// The sizes remembered in the history folder at `historyPath`; none where the file is missing
/// or was not written to its end.
RunSizes rememberedRunSizes(const std::string& historyPath);

/// Remembers `sizes` in the history folder at `historyPath`, replacing what it remembered. Only a
/// shortcut: where it cannot be written, the runs are measured again next time.
void rememberRunSizes(const std::string& historyPath, const RunSizes& sizes);

} // namespace history
