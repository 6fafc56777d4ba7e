#pragma once

// Helpers shared by the fuzz targets: a scratch folder of their own, whole-file reads and
// writes, the input cut into fields, and small reference rules the engine is compared with.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

/// Prints what went wrong and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] void fail(std::string_view what);

inline void check(bool holds, std::string_view what) {
    if (!holds)
        fail(what);
}

/// `bytes` as a C string literal, for reports.
std::string shown(std::string_view bytes);

/// Where two line lists first differ, for reports.
std::string difference(const std::vector<std::string>& got, const std::vector<std::string>& expected);

/// A folder only this process uses, made on first use and removed at a normal exit. It lies
/// under $FUZZ_SCRATCH when set, else under /dev/shm (memory is faster than a disk for files
/// that live a few microseconds), else under /tmp.
const std::string& scratchFolder();

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);

/// The input cut at zero bytes into fields; the last field takes whatever is left.
class Fields {
public:
    Fields(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    /// One byte (0 when the input is used up).
    std::uint8_t byte();
    /// The bytes up to the next zero byte, which is dropped.
    std::string_view field();
    /// All that is left.
    std::string_view rest() { return std::exchange(rest_, {}); }

private:
    std::string_view rest_;
};

/// The lines of a line file: a line ends at CR or CR LF, a lone LF belongs to its line, and
/// the characters after the last line end are a last line when there is at least one.
std::vector<std::string> referenceFileLines(std::string_view bytes);

/// `lines`, each followed by CR LF.
std::string withCrLf(const std::vector<std::string>& lines);

/// Whether a file ends its lines at LF: it holds an LF and no CR at all.
bool endsLinesAtLf(std::string_view bytes);

/// The lines of a file cut at every LF.
std::vector<std::string> cutAtLf(std::string_view bytes);

/// The lines of a file by the rule of its line-end kind: cut at every LF in a file that ends its
/// lines at LF, else `referenceFileLines`.
std::vector<std::string> referenceLines(std::string_view bytes);

/// `lines`, each followed by LF when `lf`, else by CR LF.
std::string withLineEnds(const std::vector<std::string>& lines, bool lf);

/// The code points of `text` read as UTF-8; a byte that does not start a well-formed,
/// shortest-form sequence of a scalar value is one code point U+DC00 + byte.
std::vector<char32_t> referenceCodePoints(std::string_view text);

/// True when `text` is well-formed UTF-8.
bool isUtf8(std::string_view text);

/// The UTF-8 bytes of one scalar value.
std::string utf8Of(char32_t ch);

/// A file of `filler` repeated, `gap` bytes short of the reader's 64 KiB chunk, followed by
/// `tail`, so that the bytes of `tail` near its start straddle the first chunk end.
std::string acrossChunk(std::string_view filler, std::size_t gap, std::string_view tail);

/// For one input in eight (by `shape`), a file of `tail` after a filler that puts the start of
/// `tail` near the reader's first chunk end (see `acrossChunk`); otherwise `tail` alone.
std::string pageOf(std::uint8_t shape, std::string_view tail);

/// Fillers for `acrossChunk`: one long line, or lines of 1 KiB (few lines, so that a check
/// stays quick, but still a line end just before the chunk end for some gaps).
std::string_view longLineFiller();
std::string_view kibLinesFiller();

} // namespace fuzz
