#include "RunSizes.h"

#include "files/FileHandle.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>

namespace history {

namespace {

/// The last line of a whole file: a file cut short by a crash is not taken for a shorter list.
constexpr std::string_view kEndLine = "end\n";

} // namespace

RunSizes rememberedRunSizes(const std::string& historyPath) {
    std::ifstream in(historyPath + "/" + std::string(kRunSizesFile), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    if (!text.ends_with(kEndLine))
        return {};
    RunSizes sizes;
    const char* at = text.data();
    const char* end = text.data() + text.size() - kEndLine.size();
    while (at < end) {
        std::uint64_t number = 0;
        std::uint64_t bytes = 0;
        auto [afterNumber, numberError] = std::from_chars(at, end, number);
        if (numberError != std::errc() || afterNumber == end || *afterNumber != ' ')
            return {};
        auto [afterBytes, bytesError] = std::from_chars(afterNumber + 1, end, bytes);
        if (bytesError != std::errc() || afterBytes == end || *afterBytes != '\n')
            return {};
        sizes[number] = bytes;
        at = afterBytes + 1;
    }
    return sizes;
}

void rememberRunSizes(const std::string& historyPath, const RunSizes& sizes) {
    std::string text;
    for (const auto& [number, bytes] : sizes)
        text += std::to_string(number) + " " + std::to_string(bytes) + "\n";
    text += kEndLine;
    const std::string file = historyPath + "/" + std::string(kRunSizesFile);
    const std::string writing = file + ".new";
    files::FileHandle out(::open(writing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.isOpen() || files::writeAll(out.fd(), text) != 0 || out.close() != 0 ||
        rename(writing.c_str(), file.c_str()) != 0)
        unlink(writing.c_str());
}

} // namespace history
