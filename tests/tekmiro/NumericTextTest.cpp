/*
 * Checks the reading of numbers typed as text, and their rounding to 16-bit integers, through two
 * tables of cases. Text goes through numericValue() and isNumeric(), which must agree, and doubles
 * go through toInteger16(). In both tables an empty optional stands for a refusal, which keeps a
 * refused input apart from a real zero.
 */
#include "tekmiro/NumericText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct NumericCase {
    std::string name;
    std::string text;
    std::optional<double> value;
};

void PrintTo(const NumericCase& c, std::ostream* os) {
    *os << c.name;
}

class NumericText : public testing::TestWithParam<NumericCase> {};

TEST_P(NumericText, readsTheValueOrRefuses) {
    // Comparing doubles exactly works because the expected values, such as 4.5 and -3.5, have
    // exact binary forms.
    EXPECT_EQ(tekmiro::numericValue(GetParam().text), GetParam().value);
    EXPECT_EQ(tekmiro::isNumeric(GetParam().text), GetParam().value.has_value());
}

// The whole text must be a decimal number, apart from blanks around it, so "3rd" and "1 2" are
// refused, as are the forms "0x10", "inf" and "nan" that strtod would take. Full-width digits,
// sign and point count like ASCII ones. The two ends of the exponent differ: "1e-400" underflows
// to 0 and is accepted, while "1e400" overflows and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumericText,
    testing::Values(
        NumericCase{"digits", "12", 12.0}, NumericCase{"plusSign", "+7", 7.0}, NumericCase{"minusSign", "-3", -3.0},
        NumericCase{"fraction", "4.5", 4.5}, NumericCase{"pointFirst", ".5", 0.5}, NumericCase{"pointLast", "5.", 5.0},
        NumericCase{"exponent", "1e2", 100.0}, NumericCase{"signedExponent", "25E-1", 2.5},
        NumericCase{"surroundingBlanks", " \t3 ", 3.0}, NumericCase{"fullWidth", "\u3000－３．５", -3.5},
        NumericCase{"zero", "0", 0.0}, NumericCase{"tooSmallIsZero", "1e-400", 0.0},
        NumericCase{"empty", "", std::nullopt}, NumericCase{"blanksOnly", "  ", std::nullopt},
        NumericCase{"star", "*", std::nullopt}, NumericCase{"word", "abc", std::nullopt},
        NumericCase{"signOnly", "-", std::nullopt}, NumericCase{"pointOnly", ".", std::nullopt},
        NumericCase{"blankInside", "1 2", std::nullopt}, NumericCase{"thousandsSeparator", "1,000", std::nullopt},
        NumericCase{"exponentWithoutDigits", "1e", std::nullopt}, NumericCase{"hexadecimal", "0x10", std::nullopt},
        NumericCase{"infinity", "inf", std::nullopt}, NumericCase{"notANumber", "nan", std::nullopt},
        NumericCase{"tooLargeForADouble", "1e400", std::nullopt}, NumericCase{"trailingWord", "3rd", std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct IntegerCase {
    std::string name;
    double value;
    std::optional<std::int16_t> integer;
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << c.name;
}

class Integer16 : public testing::TestWithParam<IntegerCase> {};

TEST_P(Integer16, roundsHalvesToEvenWithinTheRange) {
    EXPECT_EQ(tekmiro::toInteger16(GetParam().value), GetParam().integer);
}

// Rounding comes before the range check. -32768.5 lies midway between -32769 and -32768 and goes
// to the even -32768, which fits; 32767.5 goes to the even 32768, which does not. The 1e300 case
// matters because converting a double that is out of range to an integer type is undefined in C++.
INSTANTIATE_TEST_SUITE_P(
    Cases, Integer16,
    testing::Values(IntegerCase{"halfDownToEven", 2.5, 2}, IntegerCase{"halfUpToEven", 3.5, 4},
                    IntegerCase{"negativeHalf", -2.5, -2}, IntegerCase{"negativeHalfToEven", -3.5, -4},
                    IntegerCase{"nearestBelowHalf", 2.4, 2}, IntegerCase{"nearestAboveHalf", 2.6, 3},
                    IntegerCase{"largest", 32767.0, 32767}, IntegerCase{"smallest", -32768.0, -32768},
                    IntegerCase{"smallestByRounding", -32768.5, -32768},
                    IntegerCase{"roundsOutOfRange", 32767.5, std::nullopt},
                    IntegerCase{"aboveTheRange", 32768.0, std::nullopt},
                    IntegerCase{"belowTheRange", -32769.0, std::nullopt},
                    IntegerCase{"farAboveTheRange", 1e300, std::nullopt}),
    [](const auto& info) { return info.param.name; });

} // namespace
