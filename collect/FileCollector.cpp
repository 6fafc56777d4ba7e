#include "FileCollector.h"

#include "FolderListing.h"
#include "WorkTableRows.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace collect {

namespace {

/// The folders waiting to be walked, in the order of their rows. Walking a folder deletes every
/// waiting row with its path, as "DELETE FROM データ WHERE 名称 = P" would.
class FolderQueue {
public:
    void push(std::string path) {
        unsigned generation = generation_[path];
        queue_.push_back({std::move(path), generation});
    }

    /// The next folder to walk, or false when none is left.
    bool pop(std::string& path) {
        while (!queue_.empty()) {
            Entry entry = std::move(queue_.front());
            queue_.pop_front();
            if (entry.generation != generation_[entry.path])
                continue; // its row was deleted when an equal path was walked
            // Every other row with this path that is waiting now goes with this walk.
            ++generation_[entry.path];
            path = std::move(entry.path);
            return true;
        }
        return false;
    }

private:
    struct Entry {
        std::string path;
        unsigned generation;
    };
    std::deque<Entry> queue_;
    std::unordered_map<std::string, unsigned> generation_;
};

enum class FileLinks { Taken, PassedOver };

/// Hands the files of `listing` that match to `take`; a link passed over is counted instead.
void takeFiles(const std::string& folder, const FolderListing& listing, const FilePattern& pattern, FileLinks links,
               Collection& collection, std::vector<std::string>& found, const FolderFiles& take) {
    found.clear();
    for (const std::string& name : listing.files) {
        if (!pattern.matches(name))
            continue;
        if (links == FileLinks::PassedOver &&
            std::binary_search(listing.fileLinks.begin(), listing.fileLinks.end(), name)) {
            ++collection.linksPassedOver;
            continue;
        }
        found.push_back(folder + name);
    }
    if (!found.empty())
        take(found);
}

Collection walkFiles(const std::vector<CollectRoot>& roots, const FilePattern& pattern,
                     const files::TemporaryNames* leftoversOf, FileLinks links, const FolderFiles& take) {
    Collection collection;
    std::vector<std::string> found;
    auto list = [&](const std::string& path) {
        FolderListing listing = listFolder(path, leftoversOf);
        // An empty path is the empty row of a list without folders: nothing to report.
        if (listing.error != 0 && !path.empty())
            collection.unreadable.push_back({path, listing.error});
        return listing;
    };

    FolderQueue queue;
    for (const CollectRoot& root : roots) {
        if (root.recursive)
            queue.push(root.path);
        else
            takeFiles(root.path, list(root.path), pattern, links, collection, found, take);
    }
    std::string folder;
    while (queue.pop(folder)) {
        FolderListing listing = list(folder);
        for (const std::string& name : listing.subFolders)
            queue.push(folder + name + "/");
        takeFiles(folder, listing, pattern, links, collection, found, take);
    }
    return collection;
}

/// A walk whose files go into the collection's `files`.
Collection walkIntoList(const std::vector<CollectRoot>& roots, const FilePattern& pattern,
                        const files::TemporaryNames* leftoversOf, FileLinks links) {
    PathList files;
    Collection collection =
        walkFiles(roots, pattern, leftoversOf, links, [&files](const std::vector<std::string>& paths) {
            for (const std::string& path : paths)
                files.push_back(path);
        });
    collection.files = std::move(files);
    return collection;
}

/// Empties the work table and fills it with `files`, in their order, in one transaction;
/// afterwards the store's cursor is empty.
void fillWorkTable(store::Store& store, const PathList& files) {
    WorkTableRows rows(store);
    for (std::size_t file = 0; file < files.size(); ++file)
        rows.add(files[file]);
    rows.commit();
}

} // namespace

Collection walkInto(const std::vector<CollectRoot>& roots, const FilePattern& pattern,
                    const files::TemporaryNames* leftoversOf, const FolderFiles& take) {
    return walkFiles(roots, pattern, leftoversOf, FileLinks::Taken, take);
}

Collection collect(store::Store& store, const std::vector<CollectRoot>& roots, const FilePattern& pattern,
                   const files::TemporaryNames* leftoversOf) {
    Collection collection = walkIntoList(roots, pattern, leftoversOf, FileLinks::Taken);
    fillWorkTable(store, collection.files);
    return collection;
}

Collection collectWithoutLinks(store::Store& store, const std::vector<CollectRoot>& roots, const FilePattern& pattern) {
    Collection collection = walkIntoList(roots, pattern, nullptr, FileLinks::PassedOver);
    fillWorkTable(store, collection.files);
    return collection;
}

} // namespace collect
