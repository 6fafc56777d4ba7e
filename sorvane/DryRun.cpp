/*
 * Runs a preview in place of each real run and adds its counts to one total, which printSummary
 * writes out. Diffs go to the output as the preview hands over each rewritten page, so they come
 * before the summary. takeDryRunOptions decides from the command line whether a DryRun exists at
 * all and whether it shows diffs.
 */
#include "DryRun.h"

#include "UnifiedDiff.h"

#include <algorithm>

namespace sorvane {

bool DryRun::look(store::Store& store, const files::ProgramFolder& programFolder, const ListSettings& settings,
                  RunSink& sink) {
    // The preview is made anew for each list, so its summary counts that list alone; it is added
    // to the total even when the look returns false.
    RunPreview preview(store, programFolder, sink);
    const bool looked = preview.look(settings, [this](const RewrittenPage& page) {
        if (shown_ == Shown::DiffsAndSummary)
            writeUnifiedDiff(out_, page);
    });
    const PreviewSummary& summary = preview.summary();
    total_.changedPages += summary.changedPages;
    total_.upToDatePages += summary.upToDatePages;
    total_.blocks += summary.blocks;
    total_.unterminatedPages += summary.unterminatedPages;
    total_.unreadPages += summary.unreadPages;
    total_.encodingLeftPages += summary.encodingLeftPages;
    // An encoding not met in an earlier list gets its entry in the total here.
    for (const auto& [encoding, pages] : summary.changedPagesByEncoding)
        total_.changedPagesByEncoding[encoding] += pages;
    if (settings.contentEncoding) {
        std::string name(text::encodingName(*settings.contentEncoding));
        // Names keep the order in which they were first met, and a second list read in the same
        // encoding adds nothing.
        if (std::find(contentEncodings_.begin(), contentEncodings_.end(), name) == contentEncodings_.end())
            contentEncodings_.push_back(std::move(name));
    }
    return looked;
}

void DryRun::printSummary() const {
    out_ << "dry run, nothing was changed\n";
    // The words stand before the first name and a comma before each later one, all on one line;
    // with no names the line is left out.
    for (std::size_t i = 0; i < contentEncodings_.size(); ++i)
        out_ << (i == 0 ? "content file read as " : ", ") << contentEncodings_[i];
    if (!contentEncodings_.empty())
        out_ << "\n";
    out_ << "pages that would change: " << total_.changedPages << "\n";
    for (const auto& [encoding, pages] : total_.changedPagesByEncoding)
        out_ << "  in " << encoding << ": " << pages << "\n";
    out_ << "pages already up to date: " << total_.upToDatePages << "\n"
         << "blocks that would be replaced: " << total_.blocks << "\n"
         << "pages whose start code has no end code: " << total_.unterminatedPages << "\n"
         << "pages left for their encoding: " << total_.encodingLeftPages << "\n"
         << "pages that could not be read: " << total_.unreadPages << "\n";
}

std::optional<DryRun> takeDryRunOptions(std::vector<std::string>& words, std::ostream& out) {
    auto dryRun = std::find(words.begin(), words.end(), "--dry-run");
    if (dryRun == words.end())
        return std::nullopt;
    words.erase(dryRun);
    // Searched for only after the erase, which makes iterators from that place on invalid.
    auto summary = std::find(words.begin(), words.end(), "--summary");
    const bool summaryOnly = summary != words.end();
    if (summaryOnly)
        words.erase(summary);
    return DryRun(summaryOnly ? DryRun::Shown::SummaryOnly : DryRun::Shown::DiffsAndSummary, out);
}

} // namespace sorvane
