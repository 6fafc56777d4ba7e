#pragma once

#include "FileReplacement.h"
#include "ReplacementRecords.h"

#include <sys/types.h>

#include <cstddef>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace files {

/// Puts replacements in place a group at a time, so that a power cut can no more empty a file
/// than a kill can, at the price of one sync per group rather than one per file: the group's new
/// contents are made durable together (one `syncfs` per file system), then renamed one by one;
/// a later group's sync, or `finish`, makes those renames durable too. A kill at any moment
/// leaves every file wholly old or wholly new and no temporary file behind, as a single
/// replacement does.
///
/// Syncing ahead, a full group's sync runs on a thread of its own while the group before it is
/// renamed and the next one gathered, so that the renames no longer wait for the disk; a group
/// then goes in place once the next one is full (or at `finish`), and twice as many files wait
/// open.
class DurableReplacements {
public:
    /// A replacement that failed, known by the tag it was added with. `renamed` tells a file that
    /// did get its new content but whose file system would not confirm it on disk.
    struct Failure {
        std::size_t tag;
        FileError error;
        bool renamed = false;
    };

    /// Whether a group's sync waits for the group before it to be renamed, or runs meanwhile.
    enum class Syncing { InTurn, Ahead };

    /// The size of a group where few files may be open at once, and where many may: each waiting
    /// replacement holds its new file, and perhaps its folder, open; a larger group costs fewer
    /// syncs (a sync costs a journal commit beside the data it writes).
    static constexpr std::size_t kGroupSize = 128;
    static constexpr std::size_t kLargeGroupSize = 512;

    /// The size of a group that the open files allowed to this process leave ample room for.
    static std::size_t groupSizeForOpenFiles();

    /// Large groups, synced ahead, where the open files allowed leave room for two groups waiting;
    /// small groups in turn elsewhere.
    DurableReplacements();
    explicit DurableReplacements(std::size_t groupSize, Syncing syncing = Syncing::InTurn)
        : groupSize_(groupSize), syncing_(syncing) {}

    /// Makes `records` durable with each group, before the group's renames: a page is never
    /// replaced without its old content and record safe in the history.
    void recordInto(ReplacementRecords& records);

    /// Takes a replacement whose content is written; once its group is full, that group (or,
    /// syncing ahead, the one before it) is put in place. Gives the failures of that. Each tag is
    /// greater than the tags added before it.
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
        std::size_t order; // renames are numbered as they are made, so a sync knows which it covers
    };
    /// Per file system synced: 0, or the error number.
    using SyncResults = std::map<dev_t, int>;
    /// A group whose new contents are written out, with the sync that makes them durable.
    struct Group {
        std::vector<Waiting> written;
        std::future<SyncResults> synced;
        std::size_t renamesCovered = 0; // the renames made before the sync began
    };

    void putGroupInPlace(std::vector<Failure>& failures);
    /// Writes out the waiting replacements and the records of their old contents, and starts
    /// their sync, which also covers the renames made so far.
    Group writeOutGroup(std::vector<Failure>& failures);
    void startSync(Group& group, std::set<dev_t> devices);
    /// Waits for the group's sync; every rename it covered on a file system that failed it fails.
    SyncResults waitForSync(Group& group, std::vector<Failure>& failures);
    void renameGroup(Group& group, const SyncResults& synced, std::vector<Failure>& failures);

    std::size_t groupSize_;
    Syncing syncing_;
    std::vector<Waiting> waiting_;
    std::vector<Renamed> renamedSinceSync_;
    std::size_t renames_ = 0;
    std::map<dev_t, FileHandle> fileSystems_; // a descriptor on each file system touched, for syncfs
    ReplacementRecords* records_ = nullptr;
    /// Syncing ahead: the group whose sync runs, to be renamed once the next group is full.
    /// Declared after the descriptors its sync uses, so that it is waited for before they close.
    std::optional<Group> inFlight_;
};

} // namespace files
