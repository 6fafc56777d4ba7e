#pragma once

#include <sys/types.h>

#include <string>

namespace files {

/// Records that must be on disk before the replacements they cover are renamed into place, so
/// that no page is replaced without a way back (a run's history is one). DurableReplacements
/// writes them with each group, before the group's sync.
class ReplacementRecords {
public:
    virtual ~ReplacementRecords() = default;

    /// Hands the records noted so far to the system; gives 0 or the error number.
    virtual int writeRecords() = 0;
    /// The file system that the records lie on, synced with the group, and a descriptor on it.
    virtual dev_t device() const = 0;
    virtual int fileSystemFd() const = 0;
    /// Where the records lie, named in a failure to write them.
    virtual const std::string& folder() const = 0;
};

} // namespace files
