#include "NumericText.h"

#include "text/Cp932.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace tekmiro {

namespace {

/// The text with full-width forms turned into ASCII, or nothing when it holds a character
/// that cannot be part of a number anyway.
std::optional<std::string> narrowed(std::string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t ch = text::nextCodePoint(text, pos);
        if (ch == U'\u3000')
            ch = U' ';
        else if (ch >= U'\uFF01' && ch <= U'\uFF5E')
            ch = ch - 0xFF01 + 0x21;
        if (ch >= 0x80)
            return std::nullopt;
        ascii.push_back(static_cast<char>(ch));
    }
    return ascii;
}

bool isBlank(char ch) {
    return ch == ' ' || ch == '\t';
}
bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

/// The number in `text` without its surrounding blanks, or nothing when it is not one.
std::optional<std::string> numberPart(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    std::size_t i = begin;
    auto digits = [&] {
        std::size_t from = i;
        while (i < end && isDigit(text[i]))
            ++i;
        return i - from;
    };
    if (i < end && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissa = digits();
    if (i < end && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != end)
        return std::nullopt;
    return text.substr(begin, end - begin);
}

/// The "C" locale, so that the window's own locale cannot change the decimal point.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

} // namespace

std::optional<double> numericValue(std::string_view text) {
    auto ascii = narrowed(text);
    if (!ascii)
        return std::nullopt;
    auto number = numberPart(*ascii);
    if (!number)
        return std::nullopt;
    errno = 0;
    double value = strtod_l(number->c_str(), nullptr, cLocale());
    if (errno == ERANGE && std::isinf(value))
        return std::nullopt;
    return value; // a value too small for a double is read as the nearest one, zero at worst
}

std::optional<std::int16_t> toInteger16(double value) {
    double rounded = std::round(value);
    if (std::fabs(value - std::trunc(value)) == 0.5)
        rounded = 2.0 * std::round(value / 2.0); // an exact half goes to the even neighbour
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

} // namespace tekmiro
