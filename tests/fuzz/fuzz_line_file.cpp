// Reading a file line by line, whole or in pieces, and writing every line back with the line end
// the reader names gives the same bytes with each line end made CR LF, or LF in a file with an LF
// and no CR (a missing last one added), and the lines are those of the reading rule.

#include "FuzzSupport.h"

#include "files/LineReader.h"
#include "files/LineWriter.h"

#include <algorithm>
#include <variant>

namespace {

/// Every line left. Each line takes its own bytes from the file and at least one byte, so a
/// reader that gives more than the file holds is stopped and reported instead of running on.
std::vector<std::string> readAll(files::LineReader& reader, std::size_t fileSize, std::string_view when) {
    std::vector<std::string> lines;
    std::size_t taken = 0;
    while (!reader.atEnd()) {
        reader.readLine(lines.emplace_back());
        taken += std::max<std::size_t>(lines.back().size(), 1);
        if (taken > fileSize)
            fuzz::fail("the reader gives more than the file's " + std::to_string(fileSize) + " bytes " +
                       std::string(when) + ": line " + std::to_string(lines.size()) + " is " +
                       fuzz::shown(lines.back()));
    }
    return lines;
}

/// Every line left, read in pieces of at most `limit` bytes and joined; each piece but a line's
/// last is full, and a last piece is empty only for an empty line.
std::vector<std::string> readAllInPieces(files::LineReader& reader, std::size_t limit, std::size_t fileSize,
                                         std::string_view when) {
    std::vector<std::string> lines;
    std::size_t taken = 0;
    std::string piece;
    while (!reader.atEnd()) {
        std::string& line = lines.emplace_back();
        bool ended = false;
        while (!ended) {
            ended = reader.readLinePiece(piece, limit);
            if (piece.size() > limit || (!ended && piece.size() != limit) || (ended && piece.empty() && !line.empty()))
                fuzz::fail("a piece of " + std::to_string(piece.size()) + " bytes, " +
                           (ended ? "the last" : "not the last") + " of line " + std::to_string(lines.size()) +
                           ", in pieces of " + std::to_string(limit) + " " + std::string(when));
            line += piece;
        }
        taken += std::max<std::size_t>(line.size(), 1);
        if (taken > fileSize)
            fuzz::fail("the reader gives more than the file's " + std::to_string(fileSize) + " bytes in pieces of " +
                       std::to_string(limit) + " " + std::string(when) + ": line " + std::to_string(lines.size()) +
                       " is " + fuzz::shown(line));
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string source = fuzz::scratchFolder() + "/source.txt";
    static const std::string copy = fuzz::scratchFolder() + "/copy.txt";

    fuzz::Fields input(data, size);
    // Some inputs put their bytes just after a filler that nearly fills the reader's first
    // chunk, so that a CR LF may be cut in two.
    std::uint8_t shape = input.byte();
    std::uint8_t counts = input.byte();
    std::size_t firstFew = counts % 16;                       // lines read before the second rewind
    std::size_t pieceLimit = std::size_t{1} << (counts / 16); // bytes of a line read at a time, 1 to 32 KiB
    std::string bytes = fuzz::pageOf(shape, input.rest());
    fuzz::writeFile(source, bytes);
    const std::vector<std::string> expected = fuzz::referenceLines(bytes);
    const bool lf = fuzz::endsLinesAtLf(bytes);

    auto opened = files::LineReader::open(source);
    fuzz::check(std::holds_alternative<files::LineReader>(opened), "a regular file opens");
    auto& reader = std::get<files::LineReader>(opened);
    if ((reader.lineEnd() == files::LineEnd::Lf) != lf)
        fuzz::fail(std::string("the reader names ") + (lf ? "CR LF" : "LF") + " as the line end of " +
                   fuzz::shown(bytes));
    std::vector<std::string> lines = readAll(reader, bytes.size(), "on the first reading");
    fuzz::check(reader.error() == 0, "reading a regular file does not fail");
    if (lines != expected)
        fuzz::fail("lines read: " + fuzz::difference(lines, expected));

    {
        auto created = files::LineWriter::create(copy);
        fuzz::check(std::holds_alternative<files::LineWriter>(created), "the copy can be created");
        auto& writer = std::get<files::LineWriter>(created);
        writer.setLineEnd(reader.lineEnd());
        for (const std::string& line : lines)
            writer.writeLine(line);
        fuzz::check(!writer.close().has_value(), "the copy is written and closed");
    }
    std::string written = fuzz::readFile(copy);
    std::string wanted = fuzz::withLineEnds(expected, lf);
    if (written != wanted)
        fuzz::fail("written " + fuzz::shown(written) + "\n   expected " + fuzz::shown(wanted));

    // Reading again from the start, after the whole file or after its first few lines (as a
    // run does once it has seen a start line), gives the same lines.
    fuzz::check(reader.rewind(), "a regular file rewinds");
    std::vector<std::string> again = readAll(reader, bytes.size(), "after a rewind at the end");
    if (again != expected)
        fuzz::fail("lines read after a rewind at the end: " + fuzz::difference(again, expected));
    std::string skipped;
    for (std::size_t i = 0; i < firstFew && !reader.atEnd(); ++i)
        reader.readLine(skipped);
    fuzz::check(reader.rewind(), "a regular file rewinds after a few lines");
    again = readAll(reader, bytes.size(), "after a rewind within the file");
    if (again != expected)
        fuzz::fail("lines read after a rewind after " + std::to_string(firstFew) +
                   " lines: " + fuzz::difference(again, expected));

    // Read in pieces, from the start and after a rewind at the end, the lines are the same.
    fuzz::check(reader.rewind(), "a regular file rewinds after the whole file");
    std::vector<std::string> pieced = readAllInPieces(reader, pieceLimit, bytes.size(), "from the start");
    if (pieced != expected)
        fuzz::fail("lines read in pieces of " + std::to_string(pieceLimit) + ": " + fuzz::difference(pieced, expected));
    fuzz::check(reader.rewind(), "a regular file rewinds after reading in pieces");
    pieced = readAllInPieces(reader, pieceLimit, bytes.size(), "after a rewind");
    if (pieced != expected)
        fuzz::fail("lines read in pieces of " + std::to_string(pieceLimit) +
                   " after a rewind: " + fuzz::difference(pieced, expected));

    return 0;
}
