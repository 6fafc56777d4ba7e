#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace files {

/// Tells whether a file's new content is its old content, from the two handed over a piece at a
/// time as they are read and written, interleaved in any way: a rewrite can see that it changes
/// nothing without reading any byte twice. Holds only what one side has given and the other has
/// not reached yet.
class ContentComparison {
public:
    /// The next bytes of the old content.
    void old(std::string_view bytes) { take(bytes, true); }
    /// The next bytes of the new content.
    void fresh(std::string_view bytes) { take(bytes, false); }

    /// Whether a byte of the new content is known to differ from the old one at its place.
    bool differs() const { return differs_; }
    /// How many bytes from the beginning are known to be the same in both.
    std::uint64_t matched() const { return matched_; }
    /// Whether the two contents are the same; meaningful once both were handed over whole.
    bool same() const { return !differs_ && taken_ == ahead_.size(); }

private:
    void take(std::string_view bytes, bool fromOld);

    std::string ahead_;     ///< bytes of the side ahead, from `taken_` on not yet compared
    std::size_t taken_ = 0; ///< bytes of `ahead_` compared already
    bool oldAhead_ = false; ///< which side `ahead_` holds
    bool differs_ = false;
    std::uint64_t matched_ = 0;
};

} // namespace files
