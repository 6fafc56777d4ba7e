#include "ContentComparison.h"

#include <algorithm>
#include <cstring>

namespace files {

void ContentComparison::take(std::string_view bytes, bool fromOld) {
    if (differs_ || bytes.empty())
        return;
    if (taken_ == ahead_.size() || oldAhead_ == fromOld) {
        if (taken_ == ahead_.size()) {
            ahead_.clear();
            taken_ = 0;
            oldAhead_ = fromOld;
        } else if (taken_ > ahead_.size() / 2) {
            ahead_.erase(0, taken_); // keeps what is held to what is not compared yet
            taken_ = 0;
        }
        ahead_.append(bytes);
        return;
    }
    const std::size_t count = std::min(ahead_.size() - taken_, bytes.size());
    if (std::memcmp(ahead_.data() + taken_, bytes.data(), count) != 0) {
        differs_ = true;
        ahead_ = std::string(); // nothing more is compared: the memory goes
        taken_ = 0;
        return;
    }
    matched_ += count;
    taken_ += count;
    bytes.remove_prefix(count);
    if (!bytes.empty()) // the other side is now ahead
        take(bytes, fromOld);
}

} // namespace files
