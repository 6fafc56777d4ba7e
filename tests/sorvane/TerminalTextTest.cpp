#include "sorvane/TerminalText.h"

#include <gtest/gtest.h>

namespace {

struct EscapeCase {
    std::string raw;
    std::string shown;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.shown;
}

class TerminalText : public testing::TestWithParam<EscapeCase> {};

TEST_P(TerminalText, showsNamesWithoutLettingThemSteerTheTerminal) {
    EXPECT_EQ(sorvane::escapedForTerminal(GetParam().raw), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalText,
    testing::Values(EscapeCase{"/srv/web/日本語 page.html", "/srv/web/日本語 page.html"},
                    EscapeCase{"two\nlines\r\ttab", "two\\nlines\\r\\ttab"},
                    EscapeCase{"\x1b[31mred\x07", "\\x1b[31mred\\x07"}, EscapeCase{"C:\\site\\", "C:\\\\site\\\\"},
                    EscapeCase{"\x93\xfa\x96\x7b.html", "\\x93\\xfa\\x96{.html"},
                    EscapeCase{"c1\xc2\x9b"
                               "x",
                               "c1\\xc2\\x9bx"},
                    EscapeCase{"del\x7f", "del\\x7f"},
                    // A right-to-left override would make "txt.exe" read "exe.txt".
                    EscapeCase{"/srv/a\u202Etxt.exe", "/srv/a\\u202etxt.exe"},
                    EscapeCase{"\u200E\u200F\u202A\u202B\u202C\u202D", "\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d"},
                    EscapeCase{"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
                    // The characters beside those ranges are ordinary text.
                    EscapeCase{"\u200D\u2010\u202F\u2065", "\u200D\u2010\u202F\u2065"}));

} // namespace
