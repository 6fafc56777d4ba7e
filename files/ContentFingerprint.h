#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace files {

/// What tells one content of a file from another well enough to see that a page was changed
/// after a run: its length and a 64-bit hash of its bytes.
///
/// Two hashes exist. New fingerprints take the bytes eight at a time; records written before
/// hold FNV-1a taken a byte at a time. A fingerprint keeps the hashes it was asked for, and two
/// fingerprints are equal when their lengths are and a hash that both keep is: a content read
/// back to be compared with a record (see `fingerprintOfFile`) keeps both, so that it meets a
/// record of either kind.
class ContentFingerprint {
public:
    enum class Hashes : std::uint8_t { Words = 1, Bytes = 2, Both = 3 };

    /// The fingerprint of no bytes, keeping the hash of words, as new records hold it.
    ContentFingerprint() : ContentFingerprint(Hashes::Words) {}
    /// The fingerprint of no bytes, keeping `hashes`.
    explicit ContentFingerprint(Hashes hashes);

    /// Adds `bytes` after those added before: the result does not depend on how the content is
    /// cut into pieces.
    void add(std::string_view bytes);
    bool operator==(const ContentFingerprint& other) const;

    std::uint64_t size() const { return size_; }
    /// The hashes kept: for a record, the one it was written with.
    Hashes hashes() const { return hashes_; }

    /// As kept in the history: the hash, a space, the length. The hash of words is "w" and 16
    /// hexadecimal digits; that of bytes, as records written before hold it, 16 digits alone.
    std::string text() const;
    /// Reads either form of `text`.
    static std::optional<ContentFingerprint> parse(std::string_view text);

private:
    bool keeps(Hashes hash) const;
    std::uint64_t wordsHash() const;

    std::uint64_t size_ = 0;
    Hashes hashes_;
    bool parsed_ = false;        ///< read from a record: wordsState_ holds the finished hash
    std::uint64_t bytesHash_;    ///< FNV-1a, byte by byte
    std::uint64_t wordsState_;   ///< the running hash of the whole words added so far
    std::uint64_t pending_ = 0;  ///< the bytes of an unfinished word, first byte lowest
    unsigned pendingLength_ = 0; ///< how many bytes `pending_` holds (fewer than eight)
};

/// The fingerprint of the whole content of the open file `fd`, read from its start, keeping
/// `hashes` (both by default, taken in the one reading; a caller comparing with one record can
/// ask for that record's `hashes()` alone); or the error number.
std::variant<ContentFingerprint, int>
fingerprintOfFile(int fd, ContentFingerprint::Hashes hashes = ContentFingerprint::Hashes::Both);

} // namespace files
