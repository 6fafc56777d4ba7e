#pragma once

#include "ListSettings.h"
#include "RunPreview.h"
#include "RunSink.h"

#include "files/ProgramFolder.h"
#include "store/Store.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sorvane {

/// The command line's look at its runs: each page that would change printed as a unified diff
/// (unless only the summary is asked for), and at the end a summary of all the runs looked at.
class DryRun {
public:
    enum class Shown { DiffsAndSummary, SummaryOnly };

    DryRun(Shown shown, std::ostream& out) : shown_(shown), out_(out) {}

    /// Looks at the run of `settings` in place of running it; false when the run would refuse.
    bool look(store::Store& store, const files::ProgramFolder& programFolder, const ListSettings& settings,
              RunSink& sink);

    void printSummary() const;

private:
    Shown shown_;
    std::ostream& out_;
    PreviewSummary total_;
    std::vector<std::string> contentEncodings_; ///< what the lists' content files were read in, each once
};

/// Takes --dry-run, and --summary with it, out of the command line's `words`: the look they ask
/// for, or nothing for a real run (a --summary without --dry-run stays, for the usage error).
std::optional<DryRun> takeDryRunOptions(std::vector<std::string>& words, std::ostream& out);

} // namespace sorvane
