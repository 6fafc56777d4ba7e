#pragma once

#include "FileReplacement.h"
#include "ReplacementRecords.h"

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <vector>

namespace files {

/// Puts replacements in place a group at a time, so that a power cut can no more empty a file
/// than a kill can, at the price of one sync per group rather than one per file: the group's new
/// contents are made durable together (one `syncfs` per file system), then renamed one by one;
/// the next group's sync, or `finish`, makes those renames durable too. A kill at any moment
/// leaves every file wholly old or wholly new and no temporary file behind, as a single
/// replacement does.
class DurableReplacements {
public:
    /// A replacement that failed, known by the tag it was added with. `renamed` tells a file that
    /// did get its new content but whose file system would not confirm it on disk.
    struct Failure {
        std::size_t tag;
        FileError error;
        bool renamed = false;
    };

    /// The size of a group where few files may be open at once, and where many may: each waiting
    /// replacement holds its new file, and perhaps its folder, open; a larger group costs fewer
    /// syncs (a sync costs a journal commit beside the data it writes).
    static constexpr std::size_t kGroupSize = 128;
    static constexpr std::size_t kLargeGroupSize = 512;

    /// The size of a group that the open files allowed to this process leave ample room for.
    static std::size_t groupSizeForOpenFiles();

    DurableReplacements() : DurableReplacements(groupSizeForOpenFiles()) {}
    explicit DurableReplacements(std::size_t groupSize) : groupSize_(groupSize) {}

    /// Makes `records` durable with each group, before the group's renames: a page is never
    /// replaced without its old content and record safe in the history.
    void recordInto(ReplacementRecords& records);

    /// Takes a replacement whose content is written; once the group is full it is put in place.
    /// Gives the failures of that. Each tag is greater than the tags added before it.
    std::vector<Failure> add(std::size_t tag, FileReplacement replacement);

    /// Puts every waiting replacement in place and makes every rename durable.
    std::vector<Failure> finish();

    /// Whether the replacement added with `tag` is still waiting to be put in place.
    bool holds(std::size_t tag) const;

private:
    struct Waiting {
        std::size_t tag;
        FileReplacement replacement;
    };
    struct Renamed {
        std::size_t tag;
        dev_t device;
        std::string path;
    };

    void putGroupInPlace(std::vector<Failure>& failures);
    /// Syncs the file system of `device`; gives 0, or the error number, with every rename not yet
    /// synced there failed.
    int sync(dev_t device, std::vector<Failure>& failures);

    std::size_t groupSize_;
    std::vector<Waiting> waiting_;
    std::vector<Renamed> renamedSinceSync_;
    std::map<dev_t, FileHandle> fileSystems_; // a descriptor on each file system touched, for syncfs
    ReplacementRecords* records_ = nullptr;
};

} // namespace files
