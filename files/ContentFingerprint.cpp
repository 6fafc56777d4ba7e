/*
 * Hashes a content as it comes in pieces, and writes the result as text or reads it back. Bytes
 * are gathered into words of eight: whole words go into the running hashes at once, and up to
 * seven bytes wait for the next piece. The finishing steps work on copies, so comparing or asking
 * for the text does not end the adding. A fingerprint read from text holds a finished hash, so it
 * can be compared and written but not added to.
 */
#include "ContentFingerprint.h"

#include "FileHandle.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace files {

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kPrime1 = 0x9e3779b185ebca87ull;
constexpr std::uint64_t kPrime2 = 0xc2b2ae3d27d4eb4full;
constexpr std::uint64_t kPrime3 = 0x165667b19e3779f9ull;

// A multiply-rotate round: unlike FNV-1a fed whole words, whose multiply carries a change only
// towards the high bits, it lets every bit of a word reach every bit of the hash.
inline std::uint64_t mixWord(std::uint64_t state, std::uint64_t word) {
    return std::rotl(state + word * kPrime2, 31) * kPrime1;
}

// Takes the lowest bytes of the word first, which is their order in the content. A length of 0
// gives the hash back unchanged.
inline std::uint64_t bytesRound(std::uint64_t hash, std::uint64_t word, unsigned length) {
    for (unsigned i = 0; i < length; ++i)
        hash = (hash ^ ((word >> (8 * i)) & 0xFF)) * kFnvPrime;
    return hash;
}

// The same value on any machine: the first byte is the lowest.
inline std::uint64_t loadWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

} // namespace

ContentFingerprint::ContentFingerprint(Hashes hashes) : hashes_(hashes), bytesHash_(kFnvOffset), wordsState_(kPrime3) {}

bool ContentFingerprint::keeps(Hashes hash) const {
    return (static_cast<unsigned>(hashes_) & static_cast<unsigned>(hash)) != 0;
}

void ContentFingerprint::add(std::string_view bytes) {
    if (parsed_)
        throw std::logic_error("a fingerprint read from a record takes no more bytes");
    size_ += bytes.size();
    const bool words = keeps(Hashes::Words), byBytes = keeps(Hashes::Bytes);
    std::uint64_t state = wordsState_, fnv = bytesHash_;
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    // Finish the word that the last piece left open.
    while (pendingLength_ != 0 && at != end) {
        // Each byte goes where loadWord would put it: abc and then defgh fill up to
        // 0x6867666564636261, the same word as abcdefgh in one piece.
        pending_ |= std::uint64_t(static_cast<unsigned char>(*at++)) << (8 * pendingLength_);
        if (++pendingLength_ == 8) {
            if (words)
                state = mixWord(state, pending_);
            if (byBytes)
                fnv = bytesRound(fnv, pending_, 8);
            pending_ = 0;
            pendingLength_ = 0;
        }
    }
    // Each byte is loaded once, whichever hashes are kept.
    if (words && byBytes) {
        for (; end - at >= 8; at += 8) {
            const std::uint64_t word = loadWord(at);
            state = mixWord(state, word);
            fnv = bytesRound(fnv, word, 8);
        }
    } else if (words) {
        for (; end - at >= 8; at += 8)
            state = mixWord(state, loadWord(at));
    } else {
        for (; end - at >= 8; at += 8)
            fnv = bytesRound(fnv, loadWord(at), 8);
    }
    // At most seven bytes are left here. If the word above is still open, the piece is used up and
    // this loop does nothing.
    for (; at != end; ++at)
        pending_ |= std::uint64_t(static_cast<unsigned char>(*at)) << (8 * pendingLength_++);
    wordsState_ = state;
    bytesHash_ = fnv;
}

std::uint64_t ContentFingerprint::wordsHash() const {
    if (parsed_)
        return wordsState_;
    // The unfinished word and the length go in last, so that contents that differ only in
    // trailing zero bytes differ.
    std::uint64_t hash = mixWord(wordsState_, pending_ ^ (std::uint64_t(pendingLength_) << 59));
    hash ^= size_ * kPrime1;
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    return hash ^ (hash >> 32);
}

bool ContentFingerprint::operator==(const ContentFingerprint& other) const {
    if (size_ != other.size_)
        return false;
    // The hash of words decides when both sides keep it, even if both keep the other one too.
    if (keeps(Hashes::Words) && other.keeps(Hashes::Words))
        return wordsHash() == other.wordsHash();
    // The open bytes are hashed in for the comparison only; a parsed side has none, so its stored
    // hash is used as it is.
    if (keeps(Hashes::Bytes) && other.keeps(Hashes::Bytes))
        return bytesRound(bytesHash_, pending_, pendingLength_) ==
               bytesRound(other.bytesHash_, other.pending_, other.pendingLength_);
    // Nothing in common to compare: not taken for the same content.
    return false;
}

std::string ContentFingerprint::text() const {
    const bool words = keeps(Hashes::Words);
    // With both hashes kept, only that of words is written.
    const std::uint64_t hash = words ? wordsHash() : bytesRound(bytesHash_, pending_, pendingLength_);
    char digits[18];
    char* first = digits;
    if (words)
        *first++ = 'w';
    // Filled from the last digit back, lowest four bits first. Leading zeros are kept, since parse
    // wants exactly 16 digits.
    for (int i = 15, shift = 0; i >= 0; --i, shift += 4)
        first[i] = "0123456789abcdef"[(hash >> shift) & 0xF];
    return std::string(digits, first + 16) + " " + std::to_string(size_);
}

std::optional<ContentFingerprint> ContentFingerprint::parse(std::string_view text) {
    const bool words = text.starts_with('w');
    if (words)
        text.remove_prefix(1);
    // A space at index 16 also proves the text long enough for the pointers to 16 and 17 below.
    if (text.find(' ') != 16)
        return std::nullopt;
    ContentFingerprint parsed(words ? Hashes::Words : Hashes::Bytes);
    std::uint64_t hash = 0;
    auto [hashEnd, hashError] = std::from_chars(text.data(), text.data() + 16, hash, 16);
    auto [sizeEnd, sizeError] = std::from_chars(text.data() + 17, text.data() + text.size(), parsed.size_);
    // Both numbers must be read to their very end: a stray letter, a missing length or one too
    // large for 64 bits gives nothing.
    if (hashError != std::errc() || hashEnd != text.data() + 16 || sizeError != std::errc() ||
        sizeEnd != text.data() + text.size())
        return std::nullopt;
    parsed.parsed_ = true;
    if (words)
        parsed.wordsState_ = hash;
    else
        parsed.bytesHash_ = hash;
    return parsed;
}

std::variant<ContentFingerprint, int> fingerprintOfFile(int fd, ContentFingerprint::Hashes hashes) {
    ContentFingerprint fingerprint(hashes);
    // A nonzero error number is returned in place of the fingerprint, so the hash of what was read
    // before it is dropped.
    if (int error = readPieces(fd, [&fingerprint](std::string_view piece) {
            fingerprint.add(piece);
            return true;
        }))
        return error;
    return fingerprint;
}

} // namespace files
