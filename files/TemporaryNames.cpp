#include "TemporaryNames.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>

namespace files {

namespace {

constexpr std::string_view kPrefix = ".~";
constexpr std::size_t kTagLength = 8;
constexpr std::size_t kSerialLength = 12;
constexpr unsigned kCounterShift = 24;

std::string hex(std::uint64_t value, std::size_t digits) {
    std::string text(digits, '0');
    for (std::size_t i = digits; i-- > 0; value >>= 4)
        text[i] = "0123456789abcdef"[value & 0xF];
    return text;
}

} // namespace

TemporaryNames::TemporaryNames(const ProgramFolder& owner) : process_(static_cast<std::uint64_t>(getpid())) {
    // FNV-1a of the folder's path: stable for one program folder, distinct between installs.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : owner.path())
        hash = (hash ^ c) * 16777619u;
    ownerTag_ = hex(hash, kTagLength);
}

std::string TemporaryNames::next() {
    // The process number (taken once, not asked of the system per name) keeps two programs of one
    // folder apart should they ever overlap.
    std::uint64_t serial = (process_ << kCounterShift) ^ counter_++;
    return std::string(kPrefix) + ownerTag_ + hex(serial, kSerialLength);
}

bool TemporaryNames::isTemporary(std::string_view name) {
    if (name.size() != kPrefix.size() + kTagLength + kSerialLength || !name.starts_with(kPrefix))
        return false;
    for (char c : name.substr(kPrefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool TemporaryNames::isOwn(std::string_view name) const {
    return isTemporary(name) && name.substr(kPrefix.size(), kTagLength) == ownerTag_;
}

bool TemporaryNames::isLeftover(std::string_view name) const {
    if (!isOwn(name))
        return false;
    const std::string_view digits = name.substr(kPrefix.size() + kTagLength);
    std::uint64_t serial = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), serial, 16);
    // This object gave exactly the serials of its process with a count below its counter.
    return (serial ^ (process_ << kCounterShift)) >= counter_.load();
}

} // namespace files
