#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace text {

/// A conversion of the C library between two encodings, used to build the code tables once.
class IconvConverter {
public:
    IconvConverter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("the C library has no converter from ") + from + " to " + to);
    }
    ~IconvConverter() { iconv_close(handle_); }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    /// Converts `in` (a few bytes: the result has room for 16) completely or gives an empty result.
    std::string convert(std::string_view in) {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        std::string out(16, '\0');
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = out.data();
        std::size_t dstLeft = out.size();
        if (iconv(handle_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0)
            return {};
        if (iconv(handle_, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1))
            return {};
        out.resize(out.size() - dstLeft);
        return out;
    }

private:
    iconv_t handle_;
};

/// Marks a code that a table does not define.
inline constexpr char32_t kUndefinedCharacter = 0xFFFFFFFF;

/// The one code point that `utf32le` holds, or kUndefinedCharacter when it holds none or several.
inline char32_t oneCodePoint(const std::string& utf32le) {
    if (utf32le.size() != 4)
        return kUndefinedCharacter;
    auto byte = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(utf32le[i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

} // namespace text
