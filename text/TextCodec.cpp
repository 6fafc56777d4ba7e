/*
 * Turns encodings into names by switch, and words back into encodings by a linear search of one
 * table. Each word that `encodingWord` returns has to stand in that table too, or a stored setting
 * would no longer read back.
 */
#include "TextCodec.h"

#include <algorithm>
#include <array>

namespace text {

namespace {

// Folds only A to Z, so the locale plays no part and other bytes must match exactly.
bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

struct EncodingWord {
    std::string_view word;
    PageEncoding encoding;
};

// Keep the count equal to the entries: a larger one adds an empty word that matches empty input as
// the enum's first value.
constexpr std::array<EncodingWord, 7> kEncodingWords{{
    {"cp932", PageEncoding::Cp932},
    {"shift_jis", PageEncoding::Cp932},
    {"sjis", PageEncoding::Cp932},
    {"utf-8", PageEncoding::Utf8},
    {"utf8", PageEncoding::Utf8},
    {"euc-jp", PageEncoding::EucJp},
    {"eucjp", PageEncoding::EucJp},
}};

} // namespace

std::string_view encodingName(PageEncoding encoding) {
    switch (encoding) {
    case PageEncoding::Cp932:
        return "Shift_JIS";
    case PageEncoding::Utf8:
        return "UTF-8";
    case PageEncoding::EucJp:
        return "EUC-JP";
    }
    return "Shift_JIS";
}

std::optional<PageEncoding> encodingNamed(std::string_view word) {
    for (const EncodingWord& known : kEncodingWords)
        if (sameIgnoringAsciiCase(word, known.word))
            return known.encoding;
    return std::nullopt;
}

std::string_view encodingWord(PageEncoding encoding) {
    switch (encoding) {
    case PageEncoding::Cp932:
        return "cp932";
    case PageEncoding::Utf8:
        return "utf-8";
    case PageEncoding::EucJp:
        return "euc-jp";
    }
    return "cp932";
}

} // namespace text
