/*
 * Keeps run sizes in a small text file, one line of four decimal numbers per run and a closing
 * line, and takes the folder state stored beside each size. Reading is all or nothing: a malformed
 * line discards the whole map, as a missing closing line does. Writing goes through a second file
 * renamed over the first, so a failed write leaves the earlier sizes readable.
 */
#include "RunSizes.h"
#include "RunHistory.h"

#include "files/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>

namespace history {

namespace {

/// The last line of a whole file: a file cut short by a crash is not taken for a shorter list.
constexpr std::string_view kEndLine = "end\n";

/// Reads the number at `at`, which must be followed by `after`; moves `at` past both.
template <typename Number> bool readNumber(const char*& at, const char* end, char after, Number& number) {
    auto [next, error] = std::from_chars(at, end, number);
    // Digits that run up to the end fail too, so *next is never read past the range.
    if (error != std::errc() || next == end || *next != after)
        return false;
    at = next + 1;
    return true;
}

} // namespace

std::optional<RunState> runStateOf(const std::string& folder) {
    struct stat folderStatus {};
    struct stat records {};
    if (stat(folder.c_str(), &folderStatus) != 0 ||
        stat((folder + "/" + std::string(kRunPagesFile)).c_str(), &records) != 0)
        return std::nullopt;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return RunState{static_cast<std::int64_t>(folderStatus.st_mtim.tv_sec) * 1'000'000'000 +
                        folderStatus.st_mtim.tv_nsec,
                    static_cast<std::uint64_t>(records.st_size)};
}

RunSizes rememberedRunSizes(const std::string& historyPath) {
    std::ifstream in(historyPath + "/" + std::string(kRunSizesFile), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // A missing file reads as empty text and stops here too.
    if (!text.ends_with(kEndLine))
        return {};
    RunSizes sizes;
    const char* at = text.data();
    // The closing line is left out of the range, so "7 4096 1700 52\nend\n" gives run 7 with 4096
    // bytes, folder change 1700 and records length 52.
    const char* end = text.data() + text.size() - kEndLine.size();
    while (at < end) {
        std::uint64_t number = 0;
        RememberedSize size;
        if (!readNumber(at, end, ' ', number) || !readNumber(at, end, ' ', size.bytes) ||
            !readNumber(at, end, ' ', size.state.folderChanged) || !readNumber(at, end, '\n', size.state.recordsLength))
            return {};
        // Where a number comes twice, the later line wins.
        sizes[number] = size;
    }
    return sizes;
}

void rememberRunSizes(const std::string& historyPath, const RunSizes& sizes) {
    std::string text;
    for (const auto& [number, size] : sizes) {
        text += std::to_string(number) + " " + std::to_string(size.bytes) + " " +
                std::to_string(size.state.folderChanged) + " " + std::to_string(size.state.recordsLength) + "\n";
    }
    text += kEndLine;
    const std::string file = historyPath + "/" + std::string(kRunSizesFile);
    const std::string writing = file + ".new";
    files::FileHandle out(::open(writing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // The order matters: the rename comes only after writing and closing have both succeeded.
    if (!out.isOpen() || files::writeAll(out.fd(), text) != 0 || out.close() != 0 ||
        rename(writing.c_str(), file.c_str()) != 0)
        unlink(writing.c_str());
}

} // namespace history
