/*
 * Checks how numberedPreview() turns a file's bytes into numbered UTF-8 text, covering line
 * breaks, encodings and byte order marks. Each table case writes its bytes to a fresh temporary
 * file and compares the whole preview. The function returns either the text or a FileError, and
 * the last two tests look at the error for a missing file and for a symbolic link.
 */
#include "support/TempFolder.h"

#include "tekmiro/NumberedPreview.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace testing_support;

namespace {

struct PreviewCase {
    std::string name;
    // Raw file content, which need not be UTF-8; the expected preview is UTF-8 in each case.
    std::string bytes;
    std::string preview;
};

void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberedPreview : public testing::TestWithParam<PreviewCase> {};

TEST_P(NumberedPreview, numbersEveryLineOfTheFile) {
    TempFolder folder;
    // write() returns the path of the new file, which goes straight into the preview. ASSERT stops
    // here on an error, since std::get would throw on the wrong alternative.
    auto preview = tekmiro::numberedPreview(folder.write("page.html", GetParam().bytes));
    ASSERT_TRUE(std::holds_alternative<std::string>(preview));
    EXPECT_EQ(std::get<std::string>(preview), GetParam().preview);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberedPreview,
    testing::Values(
        PreviewCase{"threeLines", "a\r\nb\rc", "1:\u3000a\n2:\u3000b\n3:\u3000c\n"}, PreviewCase{"emptyFile", "", ""},
        PreviewCase{"lfFileNumbersItsLfLines", "a\nb\n\nc\n", "1:\u3000a\n2:\u3000b\n3:\u3000\n4:\u3000c\n"},
        PreviewCase{"aCrKeepsLoneLfsInTheirLine", "a\nb\rc", "1:\u3000a\nb\n2:\u3000c\n"},
        PreviewCase{"emptyLinesAreNumbered", "\r\n\r\nx\r\n", "1:\u3000\n2:\u3000\n3:\u3000x\n"},
        PreviewCase{"codePage932IsDecoded", "\x82\xa0\x93\xfa\r\n", "1:\u3000あ日\n"},
        PreviewCase{"declaredUtf8IsDecoded", "<meta charset=\"utf-8\">\r\n日本\r\n",
                    "1:\u3000<meta charset=\"utf-8\">\n2:\u3000日本\n"},
        PreviewCase{"undeclaredUtf8IsDecoded", "<p>\xe3\x80\x9c日本</p>\n", "1:\u3000<p>〜日本</p>\n"},
        PreviewCase{"declaredEucJpIsDecoded", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\r\n\xc6\xfc\r\n",
                    "1:\u3000<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n2:\u3000日\n"},
        PreviewCase{"utf8MarkIsNoPartOfLine1", "\xef\xbb\xbf日\r\n\xef\xbb\xbf\r\n", "1:\u3000日\n2:\u3000\ufeff\n"},
        PreviewCase{"utf8MarkAloneHasNoLine", "\xef\xbb\xbf", ""},
        PreviewCase{"utf8MarkBeforeAnEmptyLine", "\xef\xbb\xbf\r\nx", "1:\u3000\n2:\u3000x\n"},
        // A declared encoding that pages are not written in is read as code page 932.
        PreviewCase{"encodingNotWrittenShowsAsCodePage932", "<meta charset=\"iso-8859-1\">\r\n\x82\xa0\r\n",
                    "1:\u3000<meta charset=\"iso-8859-1\">\n2:\u3000あ\n"}),
    [](const auto& info) { return info.param.name; });

// Eleven lines take the number from one digit to two, and "9:" gets neither a blank nor a zero in
// front.
TEST(NumberedPreviewOfManyLines, numbersInDecimalWithoutPadding) {
    TempFolder folder;
    auto preview = tekmiro::numberedPreview(folder.write("page.html", "a\rb\rc\rd\re\rf\rg\rh\ri\rj\rk"));
    EXPECT_EQ(std::get<std::string>(preview), "1:\u3000a\n2:\u3000b\n3:\u3000c\n4:\u3000d\n5:\u3000e\n6:\u3000f\n"
                                              "7:\u3000g\n8:\u3000h\n9:\u3000i\n10:\u3000j\n11:\u3000k\n");
}

TEST(NumberedPreviewOfAMissingFile, givesTheErrorNamingTheFile) {
    TempFolder folder;
    auto preview = tekmiro::numberedPreview(folder.at("gone.html"));
    ASSERT_TRUE(std::holds_alternative<files::FileError>(preview));
    EXPECT_EQ(std::get<files::FileError>(preview).path, folder.at("gone.html"));
    // The error is the plain errno value, so callers can tell a missing file from other failures.
    EXPECT_EQ(std::get<files::FileError>(preview).error, ENOENT);
}

TEST(NumberedPreviewOfALink, givesTheErrorAndNothingOfTheFileItPointsTo) {
    TempFolder folder;
    const std::string target = folder.write("elsewhere.html", "secret\r\n");
    ASSERT_EQ(symlink(target.c_str(), folder.at("link.html").c_str()), 0);
    auto preview = tekmiro::numberedPreview(folder.at("link.html"));
    ASSERT_TRUE(std::holds_alternative<files::FileError>(preview));
    EXPECT_EQ(std::get<files::FileError>(preview).path, folder.at("link.html"));
    // ELOOP is what POSIX open() gives when told not to follow a link. The path in the error is
    // the link's own, not its target's.
    EXPECT_EQ(std::get<files::FileError>(preview).error, ELOOP);
}

} // namespace
