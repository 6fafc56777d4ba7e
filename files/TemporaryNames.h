#pragma once

#include "ProgramFolder.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace files {

/// Names for new contents while they are put in place beside the files they replace. Every name
/// has the same short length, whatever the name of the file it replaces (so a file with the
/// longest name the file system allows can be replaced), and the same recognisable shape, so
/// that no collection takes one for a page and a program folder can tell those it left behind.
class TemporaryNames {
public:
    /// Names marked as made for `owner`.
    explicit TemporaryNames(const ProgramFolder& owner);

    /// A new name, different from every other one this object gave (whichever thread asks).
    std::string next();

    /// Whether `name` has the shape of a temporary name of any owner.
    static bool isTemporary(std::string_view name);

    /// Whether `name` is a temporary name made for this owner.
    bool isOwn(std::string_view name) const;

    /// Whether `name` is a temporary name made for this owner that this object did not give: left
    /// by an earlier program of the folder, never a new file this program is still writing.
    bool isLeftover(std::string_view name) const;

private:
    std::string ownerTag_;
    std::uint64_t process_;
    std::atomic<std::uint64_t> counter_ = 0;
};

} // namespace files
