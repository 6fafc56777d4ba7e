/*
 * Shared tools for fuzz targets: they cut the fuzzer's input into fields, keep files in a scratch
 * folder of the process, and report a broken property by aborting. Beside these stand plain models
 * of line splitting and UTF-8 decoding, written for clarity, to hold results against. The scratch
 * folder is made at its first use, which also limits file sizes, and is removed at a normal exit;
 * an abort leaves it behind.
 */
#include "FuzzSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

// The abort is what makes the fuzzer count the input as a crash. The length is passed along
// because a string_view need not end in a zero byte.
void fail(std::string_view what) {
    std::fprintf(stderr, "\n==== PROPERTY FAILED: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

// Makes bytes printable: a quote or backslash gets a backslash before it, and a byte outside
// printable ASCII becomes hex, so a CR shows as \x0D. The total size follows only when something
// was cut off.
std::string shown(std::string_view bytes) {
    constexpr std::size_t kShown = 160; // a whole 64 KiB file helps nobody
    std::string out = "\"";
    for (char c : bytes.substr(0, kShown)) {
        auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    out += "\"";
    if (bytes.size() > kShown)
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

std::string difference(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
    std::size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i])
        ++i;
    std::string out = "got " + std::to_string(got.size()) + " lines, expected " + std::to_string(expected.size()) +
                      "; first difference at line " + std::to_string(i + 1) + ":";
    out += "\n   got      " + (i < got.size() ? shown(got[i]) : std::string("(none)"));
    out += "\n   expected " + (i < expected.size() ? shown(expected[i]) : std::string("(none)"));
    return out;
}

namespace {

void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
}

/// A rewrite that never stops writing must not fill the memory file system before the fuzzer's
/// timeout ends it: writes past the limit fail with EFBIG instead (the signal is ignored).
void limitFileSize() {
    constexpr rlim_t kMostBytes = 64 * 1024 * 1024;
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    // Only ever lowers the soft limit: a stricter one already in force stays.
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kMostBytes)) {
        limit.rlim_cur = kMostBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
}

std::string makeScratch() {
    limitFileSize();
    std::string base;
    if (const char* chosen = std::getenv("FUZZ_SCRATCH"); chosen != nullptr && *chosen != '\0')
        base = chosen;
    else if (std::filesystem::is_directory("/dev/shm"))
        base = "/dev/shm";
    else
        base = "/tmp";
    // The process number keeps fuzzers that run side by side out of each other's files.
    std::string folder = base + "/fuzz-" + std::to_string(getpid());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored); // left by an earlier process with this number
    std::filesystem::create_directories(folder, ignored);
    // The errors of both calls above are ignored; whether the folder is there now is what decides.
    if (!std::filesystem::is_directory(folder))
        fail("cannot make the scratch folder " + folder);
    return folder;
}

} // namespace

const std::string& scratchFolder() {
    static const std::string folder = [] {
        std::string made = makeScratch();
        return made;
    }();
    // Registered after the path is built, because exit handlers and destructors of statics run in
    // reverse order: the folder is removed while its path still exists.
    static const bool registered = std::atexit(removeScratch) == 0;
    (void)registered;
    return folder;
}

void writeFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("cannot create " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    // A write may take only part of the bytes, so the next one goes on from where it stopped. An
    // interrupted call is repeated; a write of nothing counts as failure, or the loop might never
    // end.
    while (done < bytes.size()) {
        ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            fail("cannot write " + path + ": " + std::strerror(errno));
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
}

std::string readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open " + path + ": " + std::strerror(errno));
    std::string bytes;
    char chunk[16384];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail("cannot read " + path + ": " + std::strerror(errno));
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// Gives 0 once the input is used up, so a short input still leads to a defined choice.
std::uint8_t Fields::byte() {
    if (rest_.empty())
        return 0;
    auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
}

// Takes the bytes up to the next zero byte and drops that byte too; without one, it takes all the
// rest. "ab", a zero byte and "cd" give "ab", "cd" and then empty fields. The view points into the
// input, which has to outlive it.
std::string_view Fields::field() {
    std::size_t zero = rest_.find('\0');
    std::string_view taken = rest_.substr(0, zero);
    rest_.remove_prefix(zero == std::string_view::npos ? rest_.size() : zero + 1);
    return taken;
}

// The CR rule: CR or CR LF ends a line and a lone LF is data, so "a\nb\r\nc" gives "a\nb" and "c".
// A final line end adds no empty line, and empty input has no lines.
std::vector<std::string> referenceFileLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t cr = bytes.find('\r', start);
        if (cr == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start)); // a last line without a line end
            break;
        }
        lines.emplace_back(bytes.substr(start, cr - start));
        start = cr + 1;
        if (start < bytes.size() && bytes[start] == '\n')
            ++start;
    }
    return lines;
}

std::string withCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

// Bytes with neither CR nor LF give false, which changes nothing for their lines: both rules make
// one line of them.
bool endsLinesAtLf(std::string_view bytes) {
    return bytes.find('\r') == std::string_view::npos && bytes.find('\n') != std::string_view::npos;
}

std::vector<std::string> cutAtLf(std::string_view bytes) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        // Without a further LF, find gives npos and min turns it into the size. The last line then
        // runs to the end, and start lands one past it, which ends the loop.
        std::size_t lf = std::min(bytes.find('\n', start), bytes.size());
        lines.emplace_back(bytes.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

std::vector<std::string> referenceLines(std::string_view bytes) {
    return endsLinesAtLf(bytes) ? cutAtLf(bytes) : referenceFileLines(bytes);
}

std::string withLineEnds(const std::vector<std::string>& lines, bool lf) {
    if (!lf)
        return withCrLf(lines);
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// Decodes strictly. A byte that starts no good sequence becomes 0xDC00 plus its value, and
// decoding goes on at the very next byte: E3 81 41 gives 0xDCE3, 0xDC81 and then "A".
std::vector<char32_t> referenceCodePoints(std::string_view text) {
    std::vector<char32_t> points;
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // least is the smallest code point that needs this many bytes. It rules out overlong
        // forms: C0 80 decodes to 0, below 0x80, so both bytes count as bad.
        char32_t ch = 0, least = 0;
        if (b < 0x80) {
            length = 1, ch = b;
        } else if (b >= 0xC0 && b < 0xE0) {
            length = 2, ch = b & 0x1F, least = 0x80;
        } else if (b >= 0xE0 && b < 0xF0) {
            length = 3, ch = b & 0x0F, least = 0x800;
        } else if (b >= 0xF0 && b < 0xF8) {
            length = 4, ch = b & 0x07, least = 0x10000;
        }
        bool good = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; good && k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            good = (next & 0xC0) == 0x80;
            ch = ch << 6 | (next & 0x3F);
        }
        good = good && ch >= least && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
        if (good) {
            points.push_back(ch);
            i += length;
        } else {
            points.push_back(0xDC00 + b);
            ++i;
        }
    }
    return points;
}

bool isUtf8(std::string_view text) {
    for (char32_t ch : referenceCodePoints(text)) {
        if (ch >= 0xDC00 && ch <= 0xDCFF)
            return false; // only a bad byte gives a surrogate here
    }
    return true;
}

// Expects a code point up to 0x10FFFF and does not check it. U+3042 gives E3 81 82: the top four
// bits go into the first byte, then six bits into each of the others. A surrogate also gives three
// bytes, but referenceCodePoints takes those for bad ones.
std::string utf8Of(char32_t ch) {
    std::string out;
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | ch >> 6);
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | ch >> 12);
        out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ch >> 18);
        out += static_cast<char>(0x80 | (ch >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
    return out;
}

// Puts tail so that it starts gap bytes before the 64 KiB mark: a gap of 3 gives 65533 bytes of
// filler, the last copy cut to fit. The gap must not be larger than the chunk.
std::string acrossChunk(std::string_view filler, std::size_t gap, std::string_view tail) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::string bytes;
    std::size_t head = kChunk - gap;
    bytes.reserve(head + tail.size());
    // Appending an empty filler would never reach the head's length.
    if (filler.empty())
        filler = "x";
    while (bytes.size() < head)
        bytes.append(filler.substr(0, head - bytes.size()));
    bytes.append(tail);
    return bytes;
}

std::string_view longLineFiller() {
    return "x";
}

std::string_view kibLinesFiller() {
    // 1022 bytes and CR LF make exactly 1 KiB. The string is static because the view returned
    // points into it.
    static const std::string filler = std::string(1022, 'y') + "\r\n";
    return filler;
}

std::string pageOf(std::uint8_t shape, std::string_view tail) {
    // Most inputs stay small and quick; big ones only test the chunk end.
    if ((shape & 7) != 7)
        return std::string(tail);
    // Bit 3 chooses the filler and bits 4 to 6 the gap; bit 7 has no effect. Shape 0x3F gives 1
    // KiB lines and a tail that starts 3 bytes before the chunk end. With those lines and a gap of
    // 1, the filler stops between its last CR and LF.
    return acrossChunk((shape & 8) != 0 ? kibLinesFiller() : longLineFiller(), (shape >> 4) % 8, tail);
}

} // namespace fuzz
