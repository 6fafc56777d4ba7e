#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace collect {

/// The paths of a collection, in its order, held back to back in blocks of text: a million paths
/// cost their bytes and 8 more each, not a string object and an allocation each. A block never
/// moves once made, so a growing list never holds its text twice and a path it gives stays valid
/// as long as the list.
class PathList {
public:
    PathList() = default;
    PathList(std::initializer_list<std::string_view> paths);

    /// Adds `path` at the end; throws std::length_error for a path of 16 MiB or more.
    void push_back(std::string_view path);

    std::size_t size() const { return places_.size(); }
    bool empty() const { return places_.empty(); }
    std::string_view operator[](std::size_t index) const;

private:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

    std::vector<std::string> blocks_;
    /// Per path: its block (bits 44 and up), its offset in the block (20 bits), its length (24 bits).
    std::vector<std::uint64_t> places_;
};

} // namespace collect
