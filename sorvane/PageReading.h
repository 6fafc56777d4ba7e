#pragma once

#include "BlockRewrite.h"
#include "ListBlocks.h"
#include "RunSink.h"

#include "files/FileReplacement.h"
#include "files/LineReader.h"
#include "files/PinnedFile.h"
#include "files/ProgramFolder.h"
#include "files/TemporaryNames.h"
#include "history/HistoryRecorder.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvane {

/// A page as it was opened: once, without following a link; whatever is done to it afterwards
/// goes through its descriptor and its folder's.
struct OpenedPage {
    files::PinnedFile pinned;
    files::LineReader reader;
};

/// What reading one page came to.
struct PageOutcome {
    std::optional<FileProblem> problem;
    /// Its new content, written and waiting to be put in place.
    std::optional<files::FileReplacement> replacement;
    /// Where the history keeps the old content of a page with a replacement.
    std::string kept;
    /// A page with blocks whose folder takes no new file: it can only be written over in place,
    /// which the run does itself. The reader stands at the page's beginning.
    std::optional<OpenedPage> inPlace;
};

/// Opens, looks through and rewrites pages for a run. One per thread: each keeps its own
/// folder descriptors.
class PageReading {
public:
    /// Old contents of the pages rewritten go to `history`, where there is one. Pages are
    /// reached from the one of `roots` they lie under without following a link below it, so that
    /// a folder swapped for a link during the run leads nowhere outside the list's folders.
    PageReading(const ListBlocks& blocks, const files::ProgramFolder& programFolder, files::TemporaryNames& names,
                history::HistoryRecorder* history, const std::vector<std::string>& roots);

    /// Most pages are looked through once and left alone unless they hold a block in their own
    /// encoding; those that do are rewritten straight into their replacement.
    PageOutcome read(const std::string& path);

    /// Opens the page at `path`; nothing for a scratch file of this run (reading and writing it
    /// at once would garble it) or a page that cannot be opened (then `problem` says why).
    std::optional<OpenedPage> open(const std::string& path, std::optional<FileProblem>& problem);

    /// Opens the pages at `paths` before their turn comes and asks the system to read their
    /// beginnings now, so that they come from the disk at once rather than one after another;
    /// `open` then takes each as it was opened here. A page that cannot be opened is left to
    /// `open`, which says why. Pages opened ahead and never taken are let go of at the next call.
    void openAhead(const std::vector<std::string>& paths);

    const ListBlocks& blocks() const { return blocks_; }

    /// Keeps the old content of `page` in the history, where there is one; gives its name there
    /// (empty without a history), or nothing with `problem` saying why it could not be kept.
    std::optional<std::string>
    keepOld(const OpenedPage& page, std::optional<FileProblem>& problem,
            history::HistoryRecorder::Keeping keeping = history::HistoryRecorder::Keeping::LinkWherePossible);

private:
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };

    /// The page at `path` as opened ahead, or else opened now.
    std::variant<files::OpenedPinnedFile, files::FileError> openPinned(const std::string& path);

    const ListBlocks& blocks_;
    files::TemporaryNames& names_;
    history::HistoryRecorder* history_;
    std::vector<FileIdentity> scratchFiles_;
    files::FolderOpener folders_;
    std::vector<files::OpenedPinnedFile> openedAhead_;
};

/// Whether the page at `path` is to be replaced after `rewriteBlocks` gave `result`; what kept
/// it from that, where something did, goes to `problem`.
bool toBeReplaced(const std::string& path, BlockRewriteResult result, int readError,
                  std::optional<FileProblem>& problem);

} // namespace sorvane
