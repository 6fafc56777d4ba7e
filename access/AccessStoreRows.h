#pragma once

#include <optional>
#include <string>
#include <vector>

namespace accessdb {

/// The tables of a store as an Access file of the earlier programs keeps them, rows in `ID`
/// order. The work table `データ` is not among them: it holds only the last operation's scratch.
struct AccessStoreRows {
    struct List {
        std::string name;
        std::string extension;
        std::optional<std::string> startCode;
        std::optional<std::string> endCode;
        std::optional<std::string> contentPath;
        bool operator==(const List&) const = default;
    };
    struct Folder {
        std::string listName;
        std::string path;
        std::string includeWord;
        bool operator==(const Folder&) const = default;
    };
    struct Batch {
        std::string name;
        std::string flag;
        bool operator==(const Batch&) const = default;
    };
    struct Member {
        std::string batchName;
        std::string listName;
        bool operator==(const Member&) const = default;
    };

    std::vector<List> lists;
    std::vector<Folder> folders;
    std::vector<Batch> batches;
    std::vector<Member> members;

    bool operator==(const AccessStoreRows&) const = default;

    /// The drives and shares ("C:", "\\server\share") that the paths begin with, each once, in
    /// the order they first appear.
    std::vector<std::string> windowsRoots() const;
};

} // namespace accessdb
