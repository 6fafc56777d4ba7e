#include "DurableReplacements.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace files {

namespace {

/// Open files allowed from which a large group leaves ample room: its files and those of the
/// group synced ahead of it, as many again read ahead of them, and a thousand for everything else.
constexpr rlim_t kOpenFilesForLargeGroups = 8192;

} // namespace

std::size_t DurableReplacements::groupSizeForOpenFiles() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return kGroupSize;
    // A soft limit of 1024 gives kGroupSize, one of 8192 or more kLargeGroupSize.
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kOpenFilesForLargeGroups ? kLargeGroupSize : kGroupSize;
}

DurableReplacements::DurableReplacements() : DurableReplacements(groupSizeForOpenFiles()) {
    if (groupSize_ == kLargeGroupSize)
        syncing_ = Syncing::Ahead;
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
    if (!waiting_.empty())
        putGroupInPlace(failures);
    if (inFlight_) {
        Group group = std::move(*inFlight_);
        inFlight_.reset();
        const SyncResults synced = waitForSync(group, failures);
        renameGroup(group, synced, failures);
    }
    if (!renamedSinceSync_.empty()) {
        Group last;
        startSync(last, {});
        waitForSync(last, failures);
    }
    return failures;
}

bool DurableReplacements::holds(std::size_t tag) const {
    // The tags ascend, so a group of hundreds is searched, not scanned, on every addition.
    auto held = [tag](const std::vector<Waiting>& replacements) {
        auto found = std::lower_bound(replacements.begin(), replacements.end(), tag,
                                      [](const Waiting& waiting, std::size_t sought) { return waiting.tag < sought; });
        return found != replacements.end() && found->tag == tag;
    };
    return held(waiting_) || (inFlight_ && held(inFlight_->written));
}

void DurableReplacements::putGroupInPlace(std::vector<Failure>& failures) {
    // Written out while the sync before still runs; synced once that sync is done, while the
    // group before is renamed.
    Group group = writeOutGroup(failures);
    std::optional<Group> before = std::move(inFlight_);
    inFlight_.reset();
    SyncResults beforeSynced;
    if (before)
        beforeSynced = waitForSync(*before, failures);
    std::set<dev_t> devices;
    for (const Waiting& waiting : group.written)
        devices.insert(waiting.replacement.original().status.st_dev);
    if (records_ && !group.written.empty())
        devices.insert(records_->device());
    startSync(group, std::move(devices));
    if (before)
        renameGroup(*before, beforeSynced, failures);
    if (syncing_ == Syncing::Ahead) {
        inFlight_ = std::move(group);
        return;
    }
    const SyncResults synced = waitForSync(group, failures);
    renameGroup(group, synced, failures);
}

DurableReplacements::Group DurableReplacements::writeOutGroup(std::vector<Failure>& failures) {
    Group group;
    std::vector<Waiting> waiting;
    waiting.swap(waiting_);
    for (Waiting& replacement : waiting) {
        if (auto failure = replacement.replacement.writeOut()) {
            failures.push_back({replacement.tag, *failure});
            continue;
        }
        group.written.push_back(std::move(replacement));
    }
    if (records_ && !group.written.empty()) {
        if (int error = records_->writeRecords()) {
            // Without their records the replacements could not be taken back: none is made.
            for (Waiting& replacement : group.written)
                failures.push_back({replacement.tag, FileError{records_->folder(), error}});
            group.written.clear();
        }
    }
    return group;
}

void DurableReplacements::startSync(Group& group, std::set<dev_t> devices) {
    for (const Renamed& renamed : renamedSinceSync_)
        devices.insert(renamed.device);
    group.renamesCovered = renames_;
    std::vector<std::pair<dev_t, int>> descriptors;
    for (dev_t device : devices)
        descriptors.emplace_back(device, fileSystems_.at(device).fd());
    auto sync = [descriptors = std::move(descriptors)] {
        SyncResults results;
        for (auto [device, fd] : descriptors)
            results[device] = syncfs(fd) == 0 ? 0 : errno;
        return results;
    };
    // Where no thread can be had, the sync runs when it is waited for.
    group.synced = syncing_ == Syncing::Ahead ? std::async(std::launch::async | std::launch::deferred, std::move(sync))
                                              : std::async(std::launch::deferred, std::move(sync));
}

DurableReplacements::SyncResults DurableReplacements::waitForSync(Group& group, std::vector<Failure>& failures) {
    SyncResults synced = group.synced.get();
    std::erase_if(renamedSinceSync_, [&](const Renamed& renamed) {
        if (renamed.order >= group.renamesCovered)
            return false; // made while the sync ran: the next one covers it
        auto result = synced.find(renamed.device);
        if (result == synced.end())
            return false;
        if (result->second != 0)
            failures.push_back({renamed.tag, FileError{renamed.path, result->second}, true});
        return true;
    });
    return synced;
}

void DurableReplacements::renameGroup(Group& group, const SyncResults& synced, std::vector<Failure>& failures) {
    for (Waiting& waiting : group.written) {
        const PinnedFile& original = waiting.replacement.original();
        const dev_t device = original.status.st_dev;
        if (int error = synced.at(device)) {
            // Its content may not be on disk: better the old file than one a power cut could empty.
            failures.push_back({waiting.tag, FileError{original.path, error}});
            continue;
        }
        std::string path = original.path;
        if (auto failure = waiting.replacement.commit())
            failures.push_back({waiting.tag, *failure});
        else
            renamedSinceSync_.push_back({waiting.tag, device, std::move(path), renames_++});
    }
    group.written.clear();
}

} // namespace files
