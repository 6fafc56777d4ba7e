/*
 * Pins down how content is hashed, written as text and read back, so that records stored earlier
 * stay comparable. Helpers build a fingerprint from memory or from a file on disk, using a hash
 * over words, one over single bytes, or both. The tests then compare texts for exact stability and
 * compare fingerprints for equality, where only a hash kind that both sides have can count.
 */
#include "support/TempFolder.h"

#include "files/ContentFingerprint.h"
#include "files/FileHandle.h"

#include <gtest/gtest.h>

#include <fcntl.h>

using files::ContentFingerprint;
using testing_support::TempFolder;

namespace {

ContentFingerprint of(std::string_view bytes, ContentFingerprint::Hashes hashes = ContentFingerprint::Hashes::Words) {
    ContentFingerprint fingerprint(hashes);
    fingerprint.add(bytes);
    return fingerprint;
}

// Varied bytes that repeat only after 251 positions, since 131 and 251 share no factor. A swapped
// or skipped word therefore changes the content.
std::string varied(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

// Reads back through a real descriptor. With the default of both hashes the result can meet a
// record of either kind without the file being read again.
ContentFingerprint ofFile(const TempFolder& folder, const std::string& bytes,
                          ContentFingerprint::Hashes hashes = ContentFingerprint::Hashes::Both) {
    const std::string path = folder.write("page.html", bytes);
    files::FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    auto fingerprint = files::fingerprintOfFile(file.fd(), hashes);
    EXPECT_TRUE(std::holds_alternative<ContentFingerprint>(fingerprint));
    return std::get<ContentFingerprint>(fingerprint);
}

// Records in the history keep these texts: a change of either hash would make every page of
// the runs kept look changed since.
TEST(ContentFingerprint, keepsTheTextOfBothHashes) {
    struct Case {
        const char* bytes;
        const char* words;
        const char* fnv1a;
    };
    // A text is 16 hexadecimal digits, a space and the size in decimal. A leading "w" marks the
    // word hash; the FNV-1a text has no mark. The size is 0 for empty content, while the hash
    // still has its starting value.
    for (const Case& c :
         {Case{"", "w33b84ac3b3be27d6 0", "cbf29ce484222325 0"}, Case{"a", "w861e12fe23bf53c0 1", "af63dc4c8601ec8c 1"},
          Case{"foobar", "w33b54806a4594f0f 6", "85944171f73967e8 6"},
          Case{"0123456789abcdef0123", "w5f8a80d16efa1533 20", "209b70f2f9c550c9 20"}}) {
        EXPECT_EQ(of(c.bytes).text(), c.words) << c.bytes;
        EXPECT_EQ(of(c.bytes, ContentFingerprint::Hashes::Bytes).text(), c.fnv1a) << c.bytes;
        for (const char* text : {c.words, c.fnv1a}) {
            auto parsed = ContentFingerprint::parse(text);
            ASSERT_TRUE(parsed) << text;
            EXPECT_EQ(parsed->text(), text);
        }
    }
}

TEST(ContentFingerprint, doesNotDependOnHowTheContentIsCut) {
    // 21 bytes are two words of eight and five bytes over, so the cuts fall inside words, between
    // them and in the tail. The loops try 253 pairs of cuts, including those that leave one or
    // more pieces empty.
    const std::string bytes = varied(21);
    for (auto hashes : {ContentFingerprint::Hashes::Words, ContentFingerprint::Hashes::Bytes}) {
        const std::string whole = of(bytes, hashes).text();
        for (std::size_t first = 0; first <= bytes.size(); ++first) {
            for (std::size_t second = first; second <= bytes.size(); ++second) {
                ContentFingerprint pieces(hashes);
                pieces.add(std::string_view(bytes).substr(0, first));
                pieces.add(std::string_view(bytes).substr(first, second - first));
                pieces.add(std::string_view(bytes).substr(second));
                EXPECT_EQ(pieces.text(), whole) << first << " " << second;
            }
        }
    }
}

TEST(ContentFingerprint, everyChangedBitOfAWordChangesTheHash) {
    const std::string bytes = varied(40);
    const std::string original = of(bytes).text();
    for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        std::string changed = bytes;
        // Bit 13, for example, is bit 5 of byte 1. All 320 bits of the five words are flipped, one
        // at a time.
        changed[bit / 8] = static_cast<char>(changed[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_NE(of(changed).text(), original) << bit;
    }
    // A multiply alone carries a change only upwards: changes to the top bits of two words would
    // cancel.
    std::string tops = bytes;
    // Bytes 7 and 15 hold the top bits of the first two words when these are read in little-endian
    // order.
    tops[7] = static_cast<char>(tops[7] ^ 0x80);
    tops[15] = static_cast<char>(tops[15] ^ 0x80);
    EXPECT_NE(of(tops).text(), original);
}

TEST(ContentFingerprint, aFileReadBackMeetsARecordOfEitherHash) {
    TempFolder folder;
    // The other content has the same size and differs only in its last byte, so the size cannot
    // give it away: the hash has to reach the end of a file of 70000 bytes.
    const std::string content = varied(70000), other = varied(69999) + "!";
    const ContentFingerprint now = ofFile(folder, content);
    for (auto hashes : {ContentFingerprint::Hashes::Words, ContentFingerprint::Hashes::Bytes}) {
        auto record = ContentFingerprint::parse(of(content, hashes).text());
        ASSERT_TRUE(record);
        EXPECT_TRUE(now == *record);
        EXPECT_TRUE(*record == now);
        EXPECT_FALSE(ofFile(folder, other) == *record);
        // Reading with just the hash that the record holds is enough for a comparison.
        EXPECT_TRUE(ofFile(folder, content, record->hashes()) == *record);
    }
    // Hashes of different kinds tell nothing about each other.
    EXPECT_FALSE(of(content) == of(content, ContentFingerprint::Hashes::Bytes));
}

TEST(ContentFingerprint, refusesARecordThatIsNotOne) {
    // Refused are a missing size, an unknown mark, 15 digits instead of 16, a digit that is not
    // hexadecimal, a negative size, text after the size and a doubled mark.
    for (const char* text :
         {"w0123456789abcdef", "0123456789abcdef", "x0123456789abcdef 5", "w0123456789abcde 5", "0123456789abcdeg 5",
          "w0123456789abcdef -1", "w0123456789abcdef 5x", "ww0123456789abcdef 5"})
        EXPECT_FALSE(ContentFingerprint::parse(text)) << text;
}

} // namespace
