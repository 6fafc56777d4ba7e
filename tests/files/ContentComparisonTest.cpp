/*
 * Checks that new content can be compared with old content while both are still arriving, and that
 * a writer uses this to make a file only when something changed. The first tests feed the
 * comparison directly with differently cut pieces. The later ones drive a held-back writer: old
 * content goes into its comparison, new content into the writer, and the callback that makes the
 * file runs once a difference is found. The fixture's fields carry the outcome of the last rewrite
 * to the test that asked for it.
 */
#include "support/TempFolder.h"

#include "files/ContentComparison.h"
#include "files/FileHandle.h"
#include "files/LineWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

/// Old and new content, each cut into pieces, the pieces handed over in turns (old first).
struct ComparisonCase {
    const char* name;
    std::vector<std::string> old, fresh;
    bool same;
    // Count of leading bytes that agree before the first differing one. The value ~0ull marks rows
    // where one content is only a longer form of the other, and the count is then not checked.
    std::uint64_t matched;
};

void PrintTo(const ComparisonCase& c, std::ostream* os) {
    *os << c.name;
}

class Comparisons : public testing::TestWithParam<ComparisonCase> {};

TEST_P(Comparisons, tellTheSameContentHoweverItIsCut) {
    const ComparisonCase& c = GetParam();
    files::ContentComparison comparison;
    // The two lists may differ in length, so the longer one goes on alone once the other runs out.
    // Rows with empty first pieces let one side run ahead: in sameNewAhead "abcd" arrives while
    // the old side has given nothing yet.
    for (std::size_t i = 0; i < std::max(c.old.size(), c.fresh.size()); ++i) {
        if (i < c.old.size())
            comparison.old(c.old[i]);
        if (i < c.fresh.size())
            comparison.fresh(c.fresh[i]);
    }
    EXPECT_EQ(comparison.same(), c.same);
    // A content that merely ends earlier is not the same, yet no pair of bytes differs. For "abc"
    // against "abc" and "d", both same() and differs() are therefore false.
    EXPECT_EQ(comparison.differs(), !c.same && c.matched != ~0ull);
    if (c.matched != ~0ull) {
        EXPECT_EQ(comparison.matched(), c.matched);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Comparisons,
    testing::Values(ComparisonCase{"bothEmpty", {}, {}, true, 0},
                    ComparisonCase{"sameCutAlike", {"abc", "def"}, {"abc", "def"}, true, 6},
                    ComparisonCase{"sameOldInOnePiece", {"abcdef"}, {"a", "bc", "", "def"}, true, 6},
                    ComparisonCase{"sameNewAhead", {"", "", "a", "bcdef"}, {"abcd", "ef"}, true, 6},
                    ComparisonCase{"byteDiffersInTheMiddle", {"abcdef"}, {"abc", "Xef"}, false, 3},
                    ComparisonCase{"newLonger", {"abc"}, {"abc", "d"}, false, ~0ull},
                    ComparisonCase{"oldLonger", {"abcd"}, {"ab", "c"}, false, ~0ull},
                    ComparisonCase{"newEmpty", {"a"}, {}, false, ~0ull}),
    [](const auto& info) { return std::string(info.param.name); });

/// A writer that holds back, over an old content in a file.
class HeldBackWriterTest : public testing::Test {
protected:
    /// Writes `fresh` through a held-back writer over the old content `old`, handed to it in
    /// reads of `piece` bytes ahead of what is written; gives the file made, empty for none.
    std::string rewrite(const std::string& old, const std::string& fresh, std::size_t piece = 64 * 1024) {
        const std::string oldPath = folder_.write("old", old);
        // Declared before the writer and so destroyed after it, which keeps the descriptor lent to
        // the writer open for the writer's whole life.
        files::FileHandle oldFile(::open(oldPath.c_str(), O_RDONLY | O_CLOEXEC));
        made_ = 0;
        // Counts its calls, so a test can tell that no file was made, or just one. O_TRUNC matters
        // because one test rewrites the same name several times: after a result of 307204 bytes,
        // the next one of 307200 would otherwise keep the last four old bytes.
        auto writer = files::LineWriter::heldBack(folder_.at("new"), oldFile.fd(), [this]() {
            ++made_;
            return std::variant<files::FileHandle, files::FileError>(
                files::FileHandle(::open(folder_.at("new").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)));
        });
        // Lines of the new content, the old read ahead as a reader does.
        std::size_t oldGiven = 0;
        for (std::size_t at = 0; at < fresh.size();) {
            // Keeps the old content at least 100 bytes ahead of the line about to be written, or
            // at its end. With reads of 65536 bytes the second read comes before the line at
            // 65453, the first multiple of 37 for which adding 100 passes 65536.
            while (oldGiven < old.size() && oldGiven < at + 100) {
                writer.comparison()->old(std::string_view(old).substr(oldGiven, piece));
                oldGiven += piece;
            }
            const std::size_t line = std::min<std::size_t>(37, fresh.size() - at);
            writer.writeBytes(std::string_view(fresh).substr(at, line));
            at += line;
        }
        // Hands over what is left of the old content, so that one longer than the new content is
        // not taken for equal. Here oldGiven may step past the end, which stops the loop before
        // substr could be given a position out of range.
        for (; oldGiven < old.size(); oldGiven += piece)
            writer.comparison()->old(std::string_view(old).substr(oldGiven, piece));
        // Asked only after both contents are complete, since until then equal beginnings prove
        // nothing. The answer decides whether the writer is closed at all: unchanged content
        // returns without close() and without reading a file.
        unchanged_ = writer.holdingBack() && writer.sameAsOld();
        fingerprint_ = writer.fingerprint();
        if (unchanged_)
            return {};
        EXPECT_FALSE(writer.close());
        return readBytes(folder_.at("new"));
    }

    // Repeats the letters a to w and then overwrites the last byte, so text(10) is "abcdefghiz".
    // Neither 'z' nor 'Z' occurs elsewhere, which lets two texts of one size differ in their last
    // byte alone. Size 0 gives an empty string.
    static std::string text(std::size_t size, char last = 'z') {
        std::string bytes;
        for (std::size_t i = 0; bytes.size() < size; ++i)
            bytes += static_cast<char>('a' + i % 23);
        if (!bytes.empty())
            bytes.back() = last;
        return bytes;
    }

    TempFolder folder_;
    int made_ = 0;
    bool unchanged_ = false;
    files::ContentFingerprint fingerprint_;
};

TEST_F(HeldBackWriterTest, theSameContentMakesNoFile) {
    // The sizes cover no read at all, a part of one read, exactly one read of 64 KiB, and five
    // reads with the last one short.
    for (std::size_t size : {0u, 10u, 64u * 1024, 300u * 1024}) {
        EXPECT_EQ(rewrite(text(size), text(size)), "") << size;
        EXPECT_TRUE(unchanged_) << size;
        EXPECT_EQ(made_, 0) << size;
    }
}

TEST_F(HeldBackWriterTest, aContentThatDiffersIsWrittenWholeWithTheBytesThatMatchedFirst) {
    struct Case {
        std::string old, fresh;
    };
    const std::vector<Case> cases = {
        {text(300 * 1024, 'z'), text(300 * 1024, 'Z')},               // differs in its last byte, far past a read
        {text(300 * 1024), text(300 * 1024) + "more"},                // longer
        {text(300 * 1024) + "more", text(300 * 1024)},                // shorter
        {text(10), "X" + text(10).substr(1)},                         // differs at once
        {text(200 * 1024), text(100 * 1024, 'Q') + text(100 * 1024)}, // differs halfway
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rewrite(c.old, c.fresh), c.fresh);
        EXPECT_FALSE(unchanged_);
        EXPECT_EQ(made_, 1);
        // The fingerprint must cover the whole new content, including the leading bytes that
        // matched and were held back before the file existed.
        files::ContentFingerprint expected;
        expected.add(c.fresh);
        EXPECT_EQ(fingerprint_, expected);
    }
}

TEST_F(HeldBackWriterTest, aFileThatCannotBeMadeIsTheWritersFailure) {
    const std::string oldPath = folder_.write("old", "old");
    files::FileHandle oldFile(::open(oldPath.c_str(), O_RDONLY | O_CLOEXEC));
    auto writer = files::LineWriter::heldBack("page", oldFile.fd(), []() {
        return std::variant<files::FileHandle, files::FileError>(files::FileError{"page", EACCES});
    });
    // The first bytes, 'o' and 'n', already differ, so the writer needs its file at once and the
    // callback's error arises inside writeBytes(), which hands nothing back here. The writer keeps
    // the error and close() reports it.
    writer.comparison()->old("old");
    writer.writeBytes("new");
    auto failure = writer.close();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error, EACCES);
}

} // namespace
