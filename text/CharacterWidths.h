#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace text {

/// The byte lengths an encoding writes each character in, gathered while its tables are made:
/// a byte for each character of the Basic Multilingual Plane, where the Japanese encodings keep
/// all of theirs, so that making the tables, which every run waits for, builds no tree of sets.
class CharacterWidths {
public:
    /// Notes that `character` is written in `length` bytes (1 to 8).
    void add(char32_t character, std::size_t length) {
        const auto bit = static_cast<std::uint8_t>(1u << (length - 1));
        if (character < kPlane)
            plane_[character] |= bit;
        else
            beyond_[character] |= bit;
    }
    /// Whether a character of the Basic Multilingual Plane was noted.
    bool known(char32_t character) const { return character < kPlane && plane_[character] != 0; }
    /// Whether every character noted is written in one length only.
    bool uniform() const {
        auto single = [](std::uint8_t lengths) { return (lengths & (lengths - 1)) == 0; };
        for (std::uint8_t lengths : plane_)
            if (!single(lengths))
                return false;
        for (const auto& [character, lengths] : beyond_)
            if (!single(lengths))
                return false;
        return true;
    }

private:
    static constexpr char32_t kPlane = 0x10000;
    std::vector<std::uint8_t> plane_ = std::vector<std::uint8_t>(kPlane);
    std::map<char32_t, std::uint8_t> beyond_;
};

} // namespace text
