#pragma once

#include <array>

namespace text {

/// A JIS character that Unicode holds under two code points: Linux input methods and UTF-8
/// sources give `linuxForm` where Windows, and so decoding code page 932, gives `windowsForm`.
/// Both are the same character with the same bytes; neither is a look-alike of the other.
struct JisVariant {
    char32_t linuxForm;
    char32_t windowsForm;
};

/// Every JIS X 0208 character that the JIS mapping and Microsoft's mapping put at different
/// code points (the code page 932 bytes in brackets).
inline constexpr std::array<JisVariant, 7> kJisVariants{{
    {U'\u301C', U'\uFF5E'}, // WAVE DASH, FULLWIDTH TILDE (81 60)
    {U'\u2016', U'\u2225'}, // DOUBLE VERTICAL LINE, PARALLEL TO (81 61)
    {U'\u2212', U'\uFF0D'}, // MINUS SIGN, FULLWIDTH HYPHEN-MINUS (81 7C)
    {U'\u00A2', U'\uFFE0'}, // CENT SIGN, FULLWIDTH CENT SIGN (81 91)
    {U'\u00A3', U'\uFFE1'}, // POUND SIGN, FULLWIDTH POUND SIGN (81 92)
    {U'\u00AC', U'\uFFE2'}, // NOT SIGN, FULLWIDTH NOT SIGN (81 CA)
    {U'\u2014', U'\u2015'}, // EM DASH, HORIZONTAL BAR (81 5C)
}};

} // namespace text
