/*
 * Computes a running hash and length over bytes, writes the pair as text and reads it back. Adding
 * content in pieces gives the same result as adding it at once, which lets fingerprintOfFile feed
 * it piece by piece.
 */
#include "ContentFingerprint.h"

#include "FileHandle.h"

#include <charconv>

namespace store {

void ContentFingerprint::add(std::string_view bytes) {
    std::uint64_t h = hash;
    for (unsigned char byte : bytes)
        h = (h ^ byte) * 0x100000001b3ull;
    hash = h;
    size += bytes.size();
}

std::string ContentFingerprint::text() const {
    char digits[17];
    // Fills from the last digit backwards, four bits a step, so leading zeros stay and the space
    // lands at index 16, where parse expects it.
    for (int i = 15, shift = 0; i >= 0; --i, shift += 4)
        digits[i] = "0123456789abcdef"[(hash >> shift) & 0xF];
    digits[16] = '\0';
    return std::string(digits) + " " + std::to_string(size);
}

std::optional<ContentFingerprint> ContentFingerprint::parse(std::string_view text) {
    ContentFingerprint parsed;
    auto space = text.find(' ');
    if (space != 16)
        return std::nullopt;
    auto [hashEnd, hashError] = std::from_chars(text.data(), text.data() + 16, parsed.hash, 16);
    auto [sizeEnd, sizeError] = std::from_chars(text.data() + 17, text.data() + text.size(), parsed.size);
    // Both numbers must end exactly where their part ends, so an empty length or trailing
    // characters are refused.
    if (hashError != std::errc() || hashEnd != text.data() + 16 || sizeError != std::errc() ||
        sizeEnd != text.data() + text.size())
        return std::nullopt;
    return parsed;
}

std::variant<ContentFingerprint, int> fingerprintOfFile(int fd) {
    ContentFingerprint fingerprint;
    if (int error = readPieces(fd, [&fingerprint](std::string_view piece) {
            fingerprint.add(piece);
            return true;
        }))
        return error;
    return fingerprint;
}

} // namespace store
