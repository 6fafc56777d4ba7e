/*
 * Checks reading a file line by line and writing lines back, on real files in a temporary folder.
 * A reader takes its line end from the whole file: one CR anywhere means lines end at CR or CR LF,
 * and a lone LF is then data; LF ends lines only where there is no CR. Two helpers drain a reader,
 * by whole lines or by bounded pieces, and the tests hold both against the expected lines, again
 * after a rewind, around the 64 KiB mark. The writer tests read the output back byte by byte,
 * after closing the writer.
 */
#include "support/TempFolder.h"

#include "files/LineReader.h"
#include "files/LineWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>

using testing_support::readBytes;
using testing_support::TempFolder;

namespace {

// Gives the lines without their line ends. If the file can't be opened, std::get throws and the
// test fails there. The error is checked after the loop, so that a read that broke off does not
// pass for a shorter file.
std::vector<std::string> readAllLines(const std::string& path) {
    auto opened = files::LineReader::open(path);
    auto& reader = std::get<files::LineReader>(opened);
    std::vector<std::string> lines;
    std::string line;
    while (!reader.atEnd()) {
        reader.readLine(line);
        lines.push_back(line);
    }
    EXPECT_EQ(reader.error(), 0);
    return lines;
}

/// Every line left, each read a piece of at most `limit` bytes at a time and the pieces joined.
/// Every piece but a line's last is full, and the last is empty only for an empty line, so a
/// line of at most `limit` bytes comes in one piece. Stops after `mostLines`, so that a reader
/// that never ends fails instead of hanging.
std::vector<std::string> readAllLinesInPieces(files::LineReader& reader, std::size_t limit, std::size_t mostLines) {
    std::vector<std::string> lines;
    std::string piece;
    while (!reader.atEnd() && lines.size() < mostLines) {
        // The reference stays good while pieces are joined to it, because the vector grows again
        // only in the next round of the outer loop.
        std::string& line = lines.emplace_back();
        bool ended = false;
        while (!ended) {
            ended = reader.readLinePiece(piece, limit);
            EXPECT_LE(piece.size(), limit);
            if (!ended) {
                EXPECT_EQ(piece.size(), limit);
            } else if (piece.empty()) {
                // An empty last piece is fine only when nothing came before it. With a limit of 4,
                // "last" has to come as one ended piece, not as "last" followed by an empty one.
                EXPECT_EQ(line, "");
            }
            line += piece;
        }
    }
    EXPECT_EQ(reader.error(), 0);
    return lines;
}

// A case that names no line end expects CrLf, which is also what an empty file and a file without
// any line end give.
struct ReadCase {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
    files::LineEnd lineEnd = files::LineEnd::CrLf;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// The cases run under the suite name "Cases/LineReading", so they don't clash with the plain tests
// of the suite LineReading further down, which have no such fixture.
class LineReading : public testing::TestWithParam<ReadCase> {};

TEST_P(LineReading, splitsByTheLineEndOfTheWholeFile) {
    TempFolder folder;
    std::string path = folder.write("file.txt", GetParam().bytes);
    EXPECT_EQ(readAllLines(path), GetParam().lines);
    // A fresh reader is asked before it has read a line: the line end has to be known as soon as
    // the file is open.
    auto opened = files::LineReader::open(path);
    EXPECT_EQ(std::get<files::LineReader>(opened).lineEnd(), GetParam().lineEnd);
}

constexpr auto kLf = files::LineEnd::Lf;

// "a\nb\rc" gives "a\nb" and "c", since its one CR makes the LF data. In "a\r\r\nb" the first CR
// ends "a" and the CR LF after it ends an empty line. A line end at the end of the file starts no
// further line. The names become parts of test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReading,
    testing::Values(ReadCase{"crlf", "a\r\nb", {"a", "b"}}, ReadCase{"cr", "a\rb", {"a", "b"}},
                    ReadCase{"loneLfStaysInLineOfACrFile", "a\nb\rc", {"a\nb", "c"}},
                    ReadCase{"crAtTheEndKeepsTheCrRule", "a\nb\r", {"a\nb"}},
                    ReadCase{"lfFile", "a\nb", {"a", "b"}, kLf}, ReadCase{"lfFileFinalLf", "a\n", {"a"}, kLf},
                    ReadCase{"lfFileEmptyLines", "\n\na\n\n", {"", "", "a", ""}, kLf},
                    ReadCase{"lfFileOnlyLf", "\n", {""}, kLf}, ReadCase{"finalCrLf", "a\r\n", {"a"}},
                    ReadCase{"emptyLastLine", "a\r\n\r\n", {"a", ""}}, ReadCase{"emptyFile", "", {}},
                    ReadCase{"noLineEnd", "a", {"a"}}, ReadCase{"lfCr", "a\n\rb", {"a\n", "b"}},
                    ReadCase{"crCrLf", "a\r\r\nb", {"a", "", "b"}}),
    [](const auto& info) { return info.param.name; });

TEST(LineReading, crLfSplitAcrossTheReadBufferIsOneLineEnd) {
    TempFolder folder;
    // 65535 bytes put the CR last in the first 64 KiB and the LF first in the next. A reader that
    // forgot the CR there would give an extra empty line or keep the LF.
    std::string first(64 * 1024 - 1, 'x');
    std::string path = folder.write("big.txt", first + "\r\nsecond\r\n");
    EXPECT_EQ(readAllLines(path), (std::vector<std::string>{first, "second"}));
}

TEST(LineReading, aFileLargerThanOneChunkIsReadByTheLineEndOfTheWholeFile) {
    constexpr std::size_t kChunk = 64 * 1024;
    // LF lines well past the first chunk, one of them ending right at its last byte.
    std::vector<std::string> lfLines = {std::string(kChunk - 1, 'a')};
    for (int i = 0; i < 5000; ++i)
        lfLines.push_back("line " + std::to_string(i));
    std::string lfBytes;
    for (const std::string& line : lfLines)
        lfBytes += line + "\n";
    // Ten bytes more than a chunk, so the first chunk tells nothing about the line end.
    const std::string firstChunkWithoutLineEnd(kChunk + 10, 'b');

    struct LargeCase {
        std::string name;
        std::string bytes;
        std::vector<std::string> lines;
        files::LineEnd lineEnd;
    };
    // In the second case a single CR after thousands of LFs turns all of them into data, so
    // everything up to "last" is one line. Judging by the first chunk alone would give LF there.
    const std::vector<LargeCase> cases = {
        {"noCr", lfBytes, lfLines, files::LineEnd::Lf},
        {"onlyCrAfterTheFirstChunk", lfBytes + "last\rafter", {lfBytes + "last", "after"}, files::LineEnd::CrLf},
        {"noLineEndInTheFirstChunkThenLfs",
         firstChunkWithoutLineEnd + "\nx\n",
         {firstChunkWithoutLineEnd, "x"},
         files::LineEnd::Lf},
        {"noLineEndAtAll", firstChunkWithoutLineEnd, {firstChunkWithoutLineEnd}, files::LineEnd::CrLf},
    };
    TempFolder folder;
    for (const LargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder.write(c.name, c.bytes);
        auto opened = files::LineReader::open(path);
        auto& reader = std::get<files::LineReader>(opened);
        EXPECT_EQ(reader.lineEnd(), c.lineEnd);
        // The bound of one line too many lets a reader that goes on too long show up as a
        // difference. Comparing inside EXPECT_TRUE keeps lines of 64 KiB and more out of the
        // failure message.
        EXPECT_TRUE(readAllLinesInPieces(reader, kChunk, c.lines.size() + 1) == c.lines);
        ASSERT_TRUE(reader.rewind());
        EXPECT_TRUE(readAllLinesInPieces(reader, 1000, c.lines.size() + 1) == c.lines) << "after a rewind";
        EXPECT_TRUE(readAllLines(path) == c.lines) << "whole lines";
    }
}

TEST(LineReading, readsTheSameLinesAgainAfterARewind) {
    TempFolder folder;
    std::string small = folder.write("small.txt", "a\r\nno line end");
    // 70000 bytes go past one 64 KiB chunk, so a rewind has to bring back bytes from the start of
    // the file, while the small files fit in one chunk. The last lines have no line end and finish
    // at the end of the file.
    std::string big = folder.write("big.txt", std::string(70000, 'x') + "\r\nlast");
    std::string smallLf = folder.write("smallLf.txt", "a\nno line end");
    std::string bigLf = folder.write("bigLf.txt", std::string(70000, 'x') + "\nlast");
    for (const std::string& path : {small, big, smallLf, bigLf}) {
        auto opened = files::LineReader::open(path);
        auto& reader = std::get<files::LineReader>(opened);
        std::vector<std::string> first, second;
        std::string line;
        while (!reader.atEnd()) {
            reader.readLine(line);
            first.push_back(line);
        }
        ASSERT_TRUE(reader.rewind());
        // At most one line more than the first time is read, so a reader that never reaches its
        // end fails the comparison instead of hanging.
        while (!reader.atEnd() && second.size() <= first.size()) {
            reader.readLine(line);
            second.push_back(line);
        }
        EXPECT_EQ(second, first) << path;
    }
}

TEST(LineReading, piecesOfAnySizeJoinToTheLinesAlsoAfterARewind) {
    constexpr std::size_t kChunk = 64 * 1024;
    const std::string longLine(300 * 1024, 'x');
    // "shapes" reads as "a", "b", "c\nd", two empty lines and "last". The 300 KiB lines span
    // several chunks. The y and z lines are 65535 and 65536 bytes long, which puts the CR last in
    // the first chunk or first in the second.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"shapes", "a\r\nb\rc\nd\r\r\n\r\nlast"},
        {"longLines", longLine + "\r\nshort\r" + longLine},
        {"crLfAcrossTheChunkEnd", std::string(kChunk - 1, 'y') + "\r\nsecond\r\n"},
        {"crLfAfterAFullChunk", std::string(kChunk, 'z') + "\r\nsecond"},
        {"oneChunkNoLineEnd", "first\r\nlast"},
        {"lfLongLines", longLine + "\nshort\n" + longLine},
        {"lfAcrossTheChunkEnd", std::string(kChunk - 1, 'y') + "\nsecond\n"},
    };
    TempFolder folder;
    for (const auto& [name, bytes] : files) {
        std::string path = folder.write(name, bytes);
        const std::vector<std::string> whole = readAllLines(path);
        // Limits of 4 and 5 are the exact lengths of "last" and "first": at 5 "first" comes whole,
        // at 4 as "firs" and "t". The chunk-sized limits do the same for the y and z lines, and 1
        // MiB is more than the longest line.
        for (std::size_t limit : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{5}, kChunk - 1, kChunk,
                                  std::size_t{1} << 20}) {
            auto opened = files::LineReader::open(path);
            auto& reader = std::get<files::LineReader>(opened);
            EXPECT_EQ(readAllLinesInPieces(reader, limit, whole.size() + 1), whole) << name << ", pieces of " << limit;
            ASSERT_TRUE(reader.rewind());
            EXPECT_EQ(readAllLinesInPieces(reader, limit, whole.size() + 1), whole)
                << name << ", pieces of " << limit << " after a rewind";
        }
    }
}

TEST(LineReading, refusesWhatIsNotARegularFile) {
    TempFolder folder;
    std::string pipe = folder.at("pipe");
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so an open that waits would hang this test.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    auto opened = files::LineReader::open(pipe);
    ASSERT_TRUE(std::holds_alternative<files::FileError>(opened));
    auto missing = files::LineReader::open(folder.at("missing"));
    EXPECT_EQ(std::get<files::FileError>(missing).error, ENOENT);
}

TEST(LineWriting, everyLineEndsInCrLfAndBytesAreKept) {
    TempFolder folder;
    // The bytes from 0x80 up are not valid UTF-8 and have to come through unchanged. The lone CRs
    // become CR LF, and the last line gains a line end that the source does not have.
    std::string source = "\x82\xa0\r\xff\x80 raw\rlast";
    std::string in = folder.write("in.txt", source);
    auto created = files::LineWriter::create(folder.at("out.txt"));
    auto& writer = std::get<files::LineWriter>(created);
    for (const std::string& line : readAllLines(in))
        writer.writeLine(line);
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(readBytes(folder.at("out.txt")), "\x82\xa0\r\n\xff\x80 raw\r\nlast\r\n");
}

TEST(LineWriting, anLfFileWrittenBackWithItsLineEndKeepsItsBytes) {
    TempFolder folder;
    std::string in = folder.write("in.txt", "\x82\xa0\n\nlong\nlast");
    auto opened = files::LineReader::open(in);
    auto& reader = std::get<files::LineReader>(opened);
    auto created = files::LineWriter::create(folder.at("out.txt"));
    auto& writer = std::get<files::LineWriter>(created);
    // Set before the first line is written, so that the whole output has one kind of line end.
    writer.setLineEnd(reader.lineEnd());
    std::string line;
    while (!reader.atEnd()) {
        reader.readLine(line);
        if (line == "long") {
            // writeBytes adds no line end; the empty writeLine after the two pieces ends the line,
            // so "lo" and "ng" come out as "long" and one LF.
            writer.writeBytes("lo");
            writer.writeBytes("ng");
            writer.writeLine("");
        } else {
            writer.writeLine(line);
        }
    }
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(readBytes(folder.at("out.txt")), "\x82\xa0\n\nlong\nlast\n");
}

TEST(LineWriting, cutsAnExistingFileToEmpty) {
    TempFolder folder;
    // The old content is longer than the new line, so bytes left behind it would show.
    std::string path = folder.write("out.txt", "a much longer old content\r\n");
    auto created = files::LineWriter::create(path);
    auto& writer = std::get<files::LineWriter>(created);
    writer.writeLine("new");
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(readBytes(path), "new\r\n");
}

TEST(LineWriting, aLongLineWrittenInPiecesKeepsEveryByte) {
    std::string line;
    // The alphabet repeats every 26 bytes, which divides none of the piece sizes from 1000 to 200
    // KiB, so neighbouring pieces differ and one that is lost, doubled or out of place shows.
    for (std::size_t i = 0; i < 500 * 1024; ++i)
        line.push_back(static_cast<char>('a' + i % 26));
    TempFolder folder;
    for (std::size_t pieceSize :
         {std::size_t{1}, std::size_t{1000}, std::size_t{64 * 1024}, std::size_t{200 * 1024}, line.size()}) {
        auto created = files::LineWriter::create(folder.at("out.txt"));
        auto& writer = std::get<files::LineWriter>(created);
        writer.writeLine("before");
        for (std::size_t at = 0; at < line.size(); at += pieceSize)
            writer.writeBytes(std::string_view(line).substr(at, pieceSize));
        writer.writeLine("");
        // The same line again in one call, right after the pieces: both ways have to give the same
        // bytes.
        writer.writeLine(line);
        EXPECT_FALSE(writer.close());
        EXPECT_EQ(readBytes(folder.at("out.txt")), "before\r\n" + line + "\r\n" + line + "\r\n")
            << "pieces of " << pieceSize;
    }
}

TEST(LineWriting, theFileIsForItsOwnerOnlyWhetherNewOrCutToEmpty) {
    TempFolder folder;
    // With no mask the mode comes from the writer alone.
    struct NoMask {
        // The mask belongs to the whole process. The destructor puts it back even when an ASSERT
        // leaves the test early.
        mode_t old = umask(0);
        ~NoMask() { umask(old); }
    } noMask;
    std::string fresh = folder.at("fresh.dat");
    std::string existing = folder.write("existing.dat", "a private page's old copy\r\n");
    // The mode given to open counts only for a file it creates, so an existing file open to
    // everyone stays so unless the writer changes it.
    ASSERT_EQ(chmod(existing.c_str(), 0666), 0);
    for (const std::string& path : {fresh, existing}) {
        auto created = files::LineWriter::create(path);
        ASSERT_TRUE(std::holds_alternative<files::LineWriter>(created)) << path;
        EXPECT_FALSE(std::get<files::LineWriter>(created).close());
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        // 07777 drops the file type and keeps the permission bits together with set-user-ID,
        // set-group-ID and sticky.
        EXPECT_EQ(status.st_mode & 07777, 0600u) << path;
        EXPECT_EQ(status.st_size, 0) << path;
    }
}

} // namespace
