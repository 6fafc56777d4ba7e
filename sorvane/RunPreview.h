#pragma once

#include "ListSettings.h"
#include "RewrittenPage.h"
#include "RunSink.h"

#include "files/ProgramFolder.h"
#include "files/TemporaryNames.h"
#include "store/Store.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvane {

/// What a look at a run found.
struct PreviewSummary {
    std::size_t changedPages = 0;
    std::size_t upToDatePages = 0; ///< pages with blocks that already hold what the run would write
    std::size_t blocks = 0;
    std::size_t unterminatedPages = 0; ///< a start code without an end code after it
    std::size_t unreadPages = 0;       ///< pages that could not be read, links not followed among them
    std::size_t encodingLeftPages = 0; ///< pages left for their encoding (not written, or cannot hold the text)
    /// The pages that would change, counted by the name of their encoding.
    std::map<std::string, std::size_t> changedPagesByEncoding;
};

/// A run that writes nothing: the same refusals, the same collection through the store's work
/// table, the same pages in the same order and the same rewrite of each, kept in memory and
/// shown instead of put in place. Neither the pages nor the scratch files are touched.
class RunPreview {
public:
    RunPreview(store::Store& store, const files::ProgramFolder& programFolder, RunSink& sink);

    /// Gives each page that a run of `settings` would change to `changed`, in the run's order, a
    /// page collected twice once, as both visits of the run leave it; tells the sink the progress
    /// and, at the end, the pages and folders that a run could not handle. False when a run would
    /// refuse (the sink was told).
    bool look(const ListSettings& settings, const std::function<void(const RewrittenPage&)>& changed);

    const PreviewSummary& summary() const { return summary_; }

    /// The pages whose start code has no end code after it, in the run's order.
    const std::vector<std::string>& unterminatedPages() const { return unterminated_; }

private:
    store::Store& store_;
    const files::ProgramFolder& programFolder_;
    RunSink& sink_;
    files::TemporaryNames temporaryNames_;
    PreviewSummary summary_;
    std::vector<std::string> unterminated_;
};

/// Rewrites the one page at `path` in memory as a run of `settings` in `programFolder` would;
/// nothing when the run would refuse or leave the page as it is, up to date ones included
/// (`problem` then says why where it can).
std::optional<RewrittenPage> lookAtPage(const files::ProgramFolder& programFolder, const ListSettings& settings,
                                        const std::string& path, std::optional<FileProblem>& problem);

} // namespace sorvane
