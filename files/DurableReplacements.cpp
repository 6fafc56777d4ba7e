/*
 * Collects file replacements and puts them in place in groups, so that many share one sync. For a
 * group, the new contents are written out, then the records, then each file system involved is
 * synced, and only then are the files renamed. The renames themselves are synced with the next
 * group or in finish, which must therefore be called after the last addition. Until then they are
 * remembered, so that a failed sync can be reported for each.
 */
#include "DurableReplacements.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

namespace files {

namespace {

/// Open files allowed from which a large group leaves ample room: its files, as many again read
/// ahead of it, and a thousand for everything else.
constexpr rlim_t kOpenFilesForLargeGroups = 8192;

} // namespace

std::size_t DurableReplacements::groupSizeForOpenFiles() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return kGroupSize;
    // A soft limit of 1024 gives kGroupSize, one of 8192 or more kLargeGroupSize.
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kOpenFilesForLargeGroups ? kLargeGroupSize : kGroupSize;
}

void DurableReplacements::recordInto(ReplacementRecords& records) {
    // Only the pointer is kept, so the records must live as long as groups are put in place.
    records_ = &records;
    if (!fileSystems_.contains(records.device()))
        fileSystems_.emplace(records.device(), FileHandle(::dup(records.fileSystemFd())));
}

std::vector<DurableReplacements::Failure> DurableReplacements::add(std::size_t tag, FileReplacement replacement) {
    std::vector<Failure> failures;
    const dev_t device = replacement.original().status.st_dev;
    if (!fileSystems_.contains(device)) {
        // A descriptor of its own keeps the file system within reach of syncfs after the
        // replacement is gone.
        FileHandle handle(::dup(replacement.writer().fd()));
        if (!handle.isOpen()) {
            failures.push_back({tag, FileError{replacement.original().path, errno}});
            return failures;
        }
        fileSystems_.emplace(device, std::move(handle));
    }
    waiting_.push_back({tag, std::move(replacement)});
    // The failures that come back may concern earlier tags, not only this one.
    if (waiting_.size() >= groupSize_)
        putGroupInPlace(failures);
    return failures;
}

std::vector<DurableReplacements::Failure> DurableReplacements::finish() {
    std::vector<Failure> failures;
    // This also syncs the renames of earlier groups; those it makes itself still need the sync
    // below.
    putGroupInPlace(failures);
    std::set<dev_t> devices;
    for (const Renamed& renamed : renamedSinceSync_)
        devices.insert(renamed.device);
    for (dev_t device : devices)
        sync(device, failures);
    return failures;
}

bool DurableReplacements::holds(std::size_t tag) const {
    // The tags ascend, so a group of hundreds is searched, not scanned, on every addition.
    auto found = std::lower_bound(waiting_.begin(), waiting_.end(), tag,
                                  [](const Waiting& waiting, std::size_t sought) { return waiting.tag < sought; });
    // lower_bound gives the first tag not below the one sought: among 3, 7 and 9, a search for 8
    // finds 9, so 8 is not held.
    return found != waiting_.end() && found->tag == tag;
}

void DurableReplacements::putGroupInPlace(std::vector<Failure>& failures) {
    std::vector<Waiting> group;
    group.swap(waiting_);
    // File systems with earlier renames are synced too, even if this group has no file there: one
    // sync covers old renames and new contents.
    std::set<dev_t> devices;
    for (const Renamed& renamed : renamedSinceSync_)
        devices.insert(renamed.device);
    std::vector<Waiting> written;
    for (Waiting& waiting : group) {
        if (auto failure = waiting.replacement.writeOut()) {
            failures.push_back({waiting.tag, *failure});
            continue;
        }
        devices.insert(waiting.replacement.original().status.st_dev);
        written.push_back(std::move(waiting));
    }
    if (records_ && !written.empty()) {
        // The records are written before the syncs below, so the same pass covers them.
        devices.insert(records_->device());
        if (int error = records_->writeRecords()) {
            // Without their records the replacements could not be taken back: none is made.
            for (Waiting& waiting : written)
                failures.push_back({waiting.tag, FileError{records_->folder(), error}});
            written.clear();
        }
    }
    std::map<dev_t, int> unsynced;
    for (dev_t device : devices) {
        if (int error = sync(device, failures))
            unsynced.emplace(device, error);
    }
    for (Waiting& waiting : written) {
        const PinnedFile& original = waiting.replacement.original();
        const dev_t device = original.status.st_dev;
        if (auto error = unsynced.find(device); error != unsynced.end()) {
            // Its content may not be on disk: better the old file than one a power cut could empty.
            failures.push_back({waiting.tag, FileError{original.path, error->second}});
            continue;
        }
        std::string path = original.path;
        if (auto failure = waiting.replacement.commit())
            failures.push_back({waiting.tag, *failure});
        else
            renamedSinceSync_.push_back({waiting.tag, device, std::move(path)});
    }
}

int DurableReplacements::sync(dev_t device, std::vector<Failure>& failures) {
    if (syncfs(fileSystems_.at(device).fd()) == 0) {
        std::erase_if(renamedSinceSync_, [device](const Renamed& renamed) { return renamed.device == device; });
        return 0;
    }
    // Saved at once, since the calls below could change errno.
    const int error = errno;
    // Reporting and forgetting go together, so a rename is reported only once. The true sets these
    // failures apart from those of files that were not renamed.
    std::erase_if(renamedSinceSync_, [&](const Renamed& renamed) {
        if (renamed.device != device)
            return false;
        failures.push_back({renamed.tag, FileError{renamed.path, error}, true});
        return true;
    });
    return error;
}

} // namespace files
