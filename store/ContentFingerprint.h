#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace store {

/// What tells one content of a file from another well enough to see that a page was changed
/// after a run: its length and a 64-bit hash of its bytes (FNV-1a).
struct ContentFingerprint {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    std::uint64_t size = 0;

    void add(std::string_view bytes);
    bool operator==(const ContentFingerprint&) const = default;

    /// As kept in the history: 16 hexadecimal digits, a space, the length.
    std::string text() const;
    static std::optional<ContentFingerprint> parse(std::string_view text);
};

/// The fingerprint of the whole content of the open file `fd`, read from its start; or the error
/// number.
std::variant<ContentFingerprint, int> fingerprintOfFile(int fd);

} // namespace store
