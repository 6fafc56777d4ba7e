#pragma once

#include "files/FileError.h"
#include "history/RunHistory.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sorvane {

/// How a run's changed pages are listed for an upload (rsync --files-from, xargs).
struct PageListForm {
    bool nul = false; ///< each path ends in NUL (rsync --from0, xargs -0) rather than a line end
    /// Paths relative to this folder (absolute, or taken from the working folder); pages outside
    /// it are left out. Nothing: the paths as the run stored them.
    std::optional<std::string> relativeTo;
};

/// A run's pages as a list: each page once, in the run's order.
struct PageList {
    std::string text;
    /// Pages left out, each with why: a line break in its path (a line list only) or outside
    /// the folder.
    std::vector<std::pair<std::string, std::string>> leftOut;
};

/// The list of `pages` in `form`.
PageList pageList(const std::vector<history::HistoryPage>& pages, const PageListForm& form);

/// Names the pages that `list` left out, one line each, on `err`.
void nameLeftOut(const PageList& list, std::ostream& err);

/// Writes `text` to `path` as a whole and durably: the file holds its old content or all of
/// `text`, never a part, even after a power cut. A new file gets the mode a new file of the user
/// gets; an existing one keeps its mode.
std::optional<files::FileError> writeWholeFile(const std::string& path, const std::string& text);

/// Whether a file can be made at `path` (its folder exists and may be written); the error where not.
std::optional<files::FileError> checkWritable(const std::string& path);

} // namespace sorvane
