#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tekmiro {

/// The value of a line-number box, or nothing when its text is not numeric.
///
/// Numeric is: blanks, an optional sign, digits with an optional decimal point and fraction (at
/// least one digit, before or after the point), an optional exponent (e or E, optional sign,
/// digits), blanks. Blanks are spaces, tabs and ideographic spaces; full-width digits, signs,
/// point and e are read like their ASCII forms, since an input method often leaves them on.
/// A value too large for a double is not numeric. Thousands separators, hexadecimal, "inf" and
/// "nan" are not numeric, nor are the empty text, "*" and words.
std::optional<double> numericValue(std::string_view text);

inline bool isNumeric(std::string_view text) {
    return numericValue(text).has_value();
}

/// `value` as a 16-bit signed integer: the nearest integer, an exact half going to the even
/// neighbour (2.5 gives 2, 3.5 gives 4); nothing when the result lies outside -32768..32767.
std::optional<std::int16_t> toInteger16(double value);

} // namespace tekmiro
