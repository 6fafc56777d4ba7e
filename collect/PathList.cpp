/*
 * Appends each path to the last block of text and packs where it lies into one 64-bit number,
 * which the index operator takes apart again. Room is reserved before a block is filled, so
 * appending never moves text already handed out.
 */
#include "PathList.h"

#include <algorithm>
#include <stdexcept>

namespace collect {

namespace {

constexpr unsigned kLengthBits = 24;
constexpr unsigned kOffsetBits = 20;
constexpr std::uint64_t kLengthMask = (std::uint64_t{1} << kLengthBits) - 1;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;

} // namespace

PathList::PathList(std::initializer_list<std::string_view> paths) {
    for (std::string_view path : paths)
        push_back(path);
}

void PathList::push_back(std::string_view path) {
    if (path.size() > kLengthMask)
        throw std::length_error("a path of " + std::to_string(path.size()) + " bytes");
    // An offset must fit in 20 bits, so a block filled to 1048576 bytes takes no more, not even an
    // empty path.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < path.size() ||
        blocks_.back().size() > kOffsetMask) {
        // A path longer than a block gets a block of its own.
        blocks_.emplace_back().reserve(std::max(kBlockBytes, path.size()));
    }
    std::string& block = blocks_.back();
    const std::uint64_t offset = block.size();
    block.append(path);
    // Block 2, offset 5 and length 3 give (2 << 44) | (5 << 24) | 3.
    places_.push_back((std::uint64_t{blocks_.size() - 1} << (kOffsetBits + kLengthBits)) | (offset << kLengthBits) |
                      path.size());
}

std::string_view PathList::operator[](std::size_t index) const {
    const std::uint64_t place = places_[index];
    const std::string& block = blocks_[place >> (kOffsetBits + kLengthBits)];
    return std::string_view(block).substr((place >> kLengthBits) & kOffsetMask, place & kLengthMask);
}

} // namespace collect
