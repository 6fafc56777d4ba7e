/*
 * Reads and thins out the history, a folder with one numbered subfolder for each run. Everything
 * starts from `numbers`, which lists the folder afresh at each call, and `run` parses the header
 * and pages file of one number. Failures to remove a folder are ignored.
 */
#include "RunHistory.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace store {

namespace {

// Accepts only the form `folderOf` writes, so that a number leads back to the same folder: "12"
// passes, while "012", "0" and "12a" do not.
std::optional<std::uint64_t> numberOf(std::string_view name) {
    std::uint64_t number = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size() || name.empty() || name.front() == '0')
        return std::nullopt;
    return number;
}

std::optional<std::string> wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// The records of a run's pages file: "<kept> <hash> <size> <path length> <path>\n" each. A record
/// cut short by a kill is the last one and is left out.
std::vector<HistoryPage> pagesIn(std::string_view text) {
    std::vector<HistoryPage> pages;
    while (!text.empty()) {
        // Each call takes one word and its space off the front of `text`, so the calls below must
        // follow the order of the fields.
        auto field = [&text]() -> std::optional<std::string_view> {
            auto space = text.find(' ');
            if (space == std::string_view::npos)
                return std::nullopt;
            auto word = text.substr(0, space);
            text.remove_prefix(space + 1);
            return word;
        };
        auto kept = field(), hash = field(), size = field(), length = field();
        if (!kept || !hash || !size || !length)
            break;
        // The fingerprint's text is itself two words, hash and size, joined again here for
        // `parse`.
        auto fingerprint = ContentFingerprint::parse(std::string(*hash) + " " + std::string(*size));
        std::size_t pathLength = 0;
        auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), pathLength);
        // The path is taken by its length and must be followed by a line feed: a length of 8 needs
        // 9 more bytes. Reading stops at a bad record, as the start of the next one cannot be
        // known.
        if (!fingerprint || error != std::errc() || text.size() < pathLength + 1 || text[pathLength] != '\n')
            break;
        pages.push_back({std::string(text.substr(0, pathLength)), std::string(*kept), *fingerprint});
        text.remove_prefix(pathLength + 1);
    }
    return pages;
}

} // namespace

RunHistory::RunHistory(const ProgramFolder& programFolder) : path_(programFolder.file("history")) {}

std::string RunHistory::folderOf(std::uint64_t number) const {
    return path_ + "/" + std::to_string(number);
}

std::vector<std::uint64_t> RunHistory::numbers() const {
    std::vector<std::uint64_t> found;
    // A history folder that cannot be opened, such as one not made yet, counts as having no runs.
    DIR* folder = opendir(path_.c_str());
    if (!folder)
        return found;
    while (dirent* entry = readdir(folder)) {
        if (auto number = numberOf(entry->d_name))
            found.push_back(*number);
    }
    closedir(folder);
    // The folder is read in no set order; `newest`, `runs` and `prune` rely on ascending numbers.
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::uint64_t> RunHistory::newest() const {
    auto found = numbers();
    if (found.empty())
        return std::nullopt;
    return found.back();
}

std::optional<HistoryRun> RunHistory::run(std::uint64_t number) const {
    const std::string folder = folderOf(number);
    auto header = wholeFile(folder + "/" + std::string(kRunHeaderFile));
    if (!header)
        return std::nullopt;
    // "<time>\n<kind>\n<name>": the name is the rest, whatever bytes it holds.
    HistoryRun run;
    run.number = number;
    auto first = header->find('\n');
    auto second = first == std::string::npos ? std::string::npos : header->find('\n', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    run.time = std::atoll(header->substr(0, first).c_str());
    run.kind = header->substr(first + 1, second - first - 1);
    run.name = header->substr(second + 1);
    // A run whose pages file cannot be read is still given, with no pages.
    if (auto pages = wholeFile(folder + "/" + std::string(kRunPagesFile)))
        run.pages = pagesIn(*pages);
    return run;
}

std::vector<HistoryRun> RunHistory::runs() const {
    std::vector<HistoryRun> found;
    auto all = numbers();
    // Goes backwards so that the newest run comes first; a run without a readable header is passed
    // over.
    for (auto number = all.rbegin(); number != all.rend(); ++number) {
        if (auto one = run(*number))
            found.push_back(std::move(*one));
    }
    return found;
}

void RunHistory::removeEmptyRuns() const {
    for (std::uint64_t number : numbers()) {
        auto found = run(number);
        // A run still being recorded looks empty until its records are written, so this must not
        // be called while one is under way.
        if (!found || found->pages.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folderOf(number), ignored);
        }
    }
}

void RunHistory::prune(std::size_t keep) const {
    auto all = numbers();
    if (all.size() <= keep)
        return;
    // The oldest come first: of runs 3, 5 and 6 with `keep` 2, only 3 goes. The check above also
    // keeps the unsigned subtraction from wrapping round.
    for (std::size_t i = 0; i < all.size() - keep; ++i) {
        std::error_code ignored;
        std::filesystem::remove_all(folderOf(all[i]), ignored);
    }
}

} // namespace store
