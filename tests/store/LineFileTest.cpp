/*
 * Checks reading files line by line and writing them back with uniform line ends. The reader takes
 * CR or CR LF as the end of a line and keeps a lone LF as content; the writer ends each line in CR
 * LF and leaves other bytes unchanged. Both open to either an object or an error, and readAllLines
 * serves the tests that need a file's lines as a list.
 */
#include "support/TempFolder.h"

#include "store/LineReader.h"
#include "store/LineWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using testing_support::readBytes;
using testing_support::TempFolder;

namespace {

std::vector<std::string> readAllLines(const std::string& path) {
    auto opened = store::LineReader::open(path);
    auto& reader = std::get<store::LineReader>(opened);
    std::vector<std::string> lines;
    std::string line;
    // atEnd() is asked before each read, so an empty file gives no lines instead of one empty
    // line.
    while (!reader.atEnd()) {
        reader.readLine(line);
        lines.push_back(line);
    }
    // Checked after the loop so that a failed read is not mistaken for a shorter file.
    EXPECT_EQ(reader.error(), 0);
    return lines;
}

struct ReadCase {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class LineReading : public testing::TestWithParam<ReadCase> {};

TEST_P(LineReading, splitsAtCrOrCrLfOnly) {
    TempFolder folder;
    std::string path = folder.write("file.txt", GetParam().bytes);
    EXPECT_EQ(readAllLines(path), GetParam().lines);
}

// In "a\r\r\nb" the first CR ends "a", the CR LF after it ends an empty line, and "b" is the
// unfinished last line. In "a\n\rb" the LF stays, giving "a\n" and "b". The case names become part
// of the test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LineReading,
                         testing::Values(ReadCase{"crlf", "a\r\nb", {"a", "b"}}, ReadCase{"cr", "a\rb", {"a", "b"}},
                                         ReadCase{"loneLfStaysInLine", "a\nb", {"a\nb"}},
                                         ReadCase{"finalCrLf", "a\r\n", {"a"}},
                                         ReadCase{"emptyLastLine", "a\r\n\r\n", {"a", ""}},
                                         ReadCase{"emptyFile", "", {}}, ReadCase{"noLineEnd", "a", {"a"}},
                                         ReadCase{"lfCr", "a\n\rb", {"a\n", "b"}},
                                         ReadCase{"crCrLf", "a\r\r\nb", {"a", "", "b"}}),
                         [](const auto& info) { return info.param.name; });

TEST(LineReading, crLfSplitAcrossTheReadBufferIsOneLineEnd) {
    TempFolder folder;
    // 65535 characters put the CR at offset 65535, the last byte of the first 64 KiB, and its LF
    // at offset 65536, the first byte of the next.
    std::string first(64 * 1024 - 1, 'x');
    std::string path = folder.write("big.txt", first + "\r\nsecond\r\n");
    EXPECT_EQ(readAllLines(path), (std::vector<std::string>{first, "second"}));
}

TEST(LineReading, readsTheSameLinesAgainAfterARewind) {
    TempFolder folder;
    std::string small = folder.write("small.txt", "a\r\nno line end");
    // 70000 characters exceed 64 KiB, so going back to the start here needs more than the last 64
    // KiB read; the small file covers the opposite case.
    std::string big = folder.write("big.txt", std::string(70000, 'x') + "\r\nlast");
    for (const std::string& path : {small, big}) {
        auto opened = store::LineReader::open(path);
        auto& reader = std::get<store::LineReader>(opened);
        std::vector<std::string> first, second;
        std::string line;
        while (!reader.atEnd()) {
            reader.readLine(line);
            first.push_back(line);
        }
        ASSERT_TRUE(reader.rewind());
        // The size limit lets through one line more than the first pass had, so a reader that
        // never reached its end would fail the comparison instead of looping forever.
        while (!reader.atEnd() && second.size() <= first.size()) {
            reader.readLine(line);
            second.push_back(line);
        }
        EXPECT_EQ(second, first) << path;
    }
}

TEST(LineReading, refusesWhatIsNotARegularFile) {
    TempFolder folder;
    std::string pipe = folder.at("pipe");
    // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so
    // open() must also return without one.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    auto opened = store::LineReader::open(pipe);
    ASSERT_TRUE(std::holds_alternative<store::FileError>(opened));
    auto missing = store::LineReader::open(folder.at("missing"));
    EXPECT_EQ(std::get<store::FileError>(missing).error, ENOENT);
}

TEST(LineWriting, everyLineEndsInCrLfAndBytesAreKept) {
    TempFolder folder;
    // Lone CRs separate the three lines and the last has no line end; each comes out with CR LF,
    // while the bytes that are not valid UTF-8 stay as they are.
    std::string source = "\x82\xa0\r\xff\x80 raw\rlast";
    std::string in = folder.write("in.txt", source);
    auto created = store::LineWriter::create(folder.at("out.txt"));
    auto& writer = std::get<store::LineWriter>(created);
    for (const std::string& line : readAllLines(in))
        writer.writeLine(line);
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(readBytes(folder.at("out.txt")), "\x82\xa0\r\n\xff\x80 raw\r\nlast\r\n");
}

TEST(LineWriting, cutsAnExistingFileToEmpty) {
    TempFolder folder;
    // The old content is longer than the new, so a tail left uncut would show.
    std::string path = folder.write("out.txt", "a much longer old content\r\n");
    auto created = store::LineWriter::create(path);
    auto& writer = std::get<store::LineWriter>(created);
    writer.writeLine("new");
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(readBytes(path), "new\r\n");
}

} // namespace
