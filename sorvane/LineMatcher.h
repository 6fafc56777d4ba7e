#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

/// Tells whether a line read from a file (raw code page 932 bytes) is, as text, exactly a
/// given code. Most lines are told apart by their bytes alone; only a line that could still
/// be equal is decoded.
class LineMatcher {
public:
    explicit LineMatcher(std::string code);

    bool matches(std::string_view lineBytes) const;

private:
    std::string code_;
    std::optional<std::string> encoded_;
    bool lengthDecides_;
};

} // namespace sorvane
