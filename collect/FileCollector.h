#pragma once

#include "FilePattern.h"
#include "PathList.h"

#include "files/TemporaryNames.h"
#include "store/Store.h"

#include <functional>
#include <string>
#include <vector>

namespace collect {

/// A folder to collect from: `path` ends in "/"; `recursive` takes in every folder below it.
struct CollectRoot {
    std::string path;
    bool recursive = true;
};

/// A folder that could not be listed during a collection, with the error number.
struct UnreadableFolder {
    std::string path;
    int error = 0;
};

/// What a collection found: the files it put into the work table, in the table's order, so that
/// a caller need not read them back; the folders it could not list; the links it passed over.
struct Collection {
    PathList files;
    std::vector<UnreadableFolder> unreadable;
    std::size_t linksPassedOver = 0; ///< symbolic links to files that match the pattern (collectWithoutLinks)
};

/// Fills the work table `データ` with the files whose names match `pattern`.
///
/// The table's earlier rows go first, in the same transaction as the new ones, so that emptying
/// and filling it cost the store one commit. Files of the roots that are not recursive come first, in
/// the order of the roots; then the recursive roots are walked level by level, every level in
/// the order its folders were found, and in each folder its sub-folders are queued before its
/// files are taken. A folder still waiting when an equal path is walked is passed over, so a
/// root listed twice is walked once. Folders that cannot be listed contribute nothing. All rows
/// go in as one transaction; afterwards the store's cursor is empty.
/// Temporary files of replacements are never collected; those of `leftoversOf` found in the
/// folders walked are removed (see `listFolder`).
Collection collect(store::Store& store, const std::vector<CollectRoot>& roots, const FilePattern& pattern,
                   const files::TemporaryNames* leftoversOf = nullptr);

/// Takes the paths of one folder's files as a walk finds them.
using FolderFiles = std::function<void(const std::vector<std::string>& paths)>;

/// The files that `collect` puts into the work table, found without touching the store: each
/// folder's files go to `take` as soon as the folder is listed, in the table's order, rather than
/// into the collection's `files`, for a caller that starts on the first files while the walk goes on.
Collection walkInto(const std::vector<CollectRoot>& roots, const FilePattern& pattern,
                    const files::TemporaryNames* leftoversOf, const FolderFiles& take);

/// As `collect`, but a symbolic link to a file is passed over and counted instead of collected:
/// for a caller that would show what a page holds, where a link could show a file outside the
/// folders.
Collection collectWithoutLinks(store::Store& store, const std::vector<CollectRoot>& roots, const FilePattern& pattern);

} // namespace collect
