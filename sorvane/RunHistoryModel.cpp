/*
 * Turns the recorded runs into the Japanese text of a history window. A refresh loads the runs and
 * their sizes on disk into two lists that run in parallel, and the other members format from that
 * copy. An index is a position in the last refresh, so one kept across a refresh may mean another
 * run, and one past the end throws. The question, the count and the outcome text only describe an
 * undo; none of them performs it.
 */
#include "RunHistoryModel.h"

#include "files/JapaneseWords.h"
#include "history/HistorySetting.h"
#include "history/RestorablePages.h"
#include "text/DisplayPath.h"

#include <charconv>
#include <ctime>
#include <map>

namespace sorvane {

namespace {

/// Pages named in one part of an undo's report; a long run says how many more there were.
constexpr std::size_t kPagesNamed = 10;

// Falls back to the bare number of seconds when the time cannot be converted or formatted, so a
// damaged time still gives a row. The buffer has room for the 19 characters of a four-digit year's
// date and time.
std::string localTime(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = {};
    if (localtime_r(&time, &local) == nullptr || std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local) == 0)
        return std::to_string(seconds);
    return text;
}

// A kind that is not recognised is shown as it is stored.
std::string kindInJapanese(const std::string& kind) {
    if (kind == history::kRunOfList || kind == history::kRunOfUpdate)
        return "更新";
    if (kind == history::kRunOfBatch)
        return "一括更新";
    if (kind == history::kRunOfUndo)
        return "元に戻す";
    return kind;
}

std::string nameShown(const history::HistoryRun& run) {
    // An undo is named by the run it took back.
    return run.kind == history::kRunOfUndo ? "No." + run.name : run.name;
}

/// `lines` are the first of `count` pages (all of them unless said).
void appendPart(std::string& text, const std::string& heading, const std::vector<std::string>& lines,
                std::optional<std::size_t> count = std::nullopt) {
    // `count` may exceed `lines`: with 12 lines and a count of 25, the heading says 25, ten pages
    // are named and the last line says 15 more.
    const std::size_t all = count.value_or(lines.size());
    if (all == 0)
        return;
    text += "\n\n" + heading + "：" + std::to_string(all) + " 件";
    std::size_t named = 0;
    for (; named < lines.size() && named < kPagesNamed; ++named)
        text += "\n" + lines[named];
    if (all > named)
        text += "\nほか " + std::to_string(all - named) + " 件";
}

std::vector<std::string> shown(const std::vector<std::string>& paths) {
    std::vector<std::string> lines;
    for (const std::string& path : paths)
        lines.push_back(text::displayPath(path));
    return lines;
}

} // namespace

RunHistoryModel::RunHistoryModel(const files::ProgramFolder& programFolder) : programFolder_(programFolder) {}

// Both lists are rebuilt together, because `rows` takes a run's size from the same position.
void RunHistoryModel::refresh() {
    const history::RunHistory history(programFolder_);
    runs_ = history.runs();
    sizes_.clear();
    for (const history::HistoryRun& run : runs_)
        sizes_.push_back(history.sizeOnDisk(run.number));
}

namespace {

/// For each run taken back and still so, the undo that took it back. Undos are met oldest first:
/// an undo of an undo puts the first run's changes back, so that run is in effect again.
std::map<std::uint64_t, const history::HistoryRun*> takenBackRuns(const std::vector<history::HistoryRun>& runs) {
    // The pointers lead into `runs`, so the map must not outlive that vector or a change to it.
    std::map<std::uint64_t, const history::HistoryRun*> takenBack;
    std::map<std::uint64_t, std::uint64_t> targetOf; ///< an undo's number: the run it took back
    // `runs` is newest first, hence the reverse walk: an undo must be in `targetOf` before the
    // undo that took it back is met.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        if (run->kind != history::kRunOfUndo)
            continue;
        std::uint64_t target = 0;
        const auto [end, error] = std::from_chars(run->name.data(), run->name.data() + run->name.size(), target);
        // The whole name must be a number that fits; an empty name or "12a" links the undo to no
        // run.
        if (error != std::errc() || end != run->name.data() + run->name.size())
            continue;
        // Say undo 5 took back run 3, then undo 7 took back 5. At 7 the target is 5, whose own
        // target is 3, so the entry for 3 goes and 5 is marked as taken back by 7.
        if (auto undone = targetOf.find(target); undone != targetOf.end())
            takenBack.erase(undone->second);
        targetOf[run->number] = target;
        takenBack[target] = &*run;
    }
    return takenBack;
}

} // namespace

std::vector<RunRow> RunHistoryModel::rows() const {
    const auto takenBack = takenBackRuns(runs_);
    std::vector<RunRow> rows;
    for (std::size_t index = 0; index < runs_.size(); ++index) {
        const history::HistoryRun& run = runs_[index];
        std::string undoneBy;
        if (auto undo = takenBack.find(run.number); undo != takenBack.end())
            undoneBy = "No." + std::to_string(undo->second->number) +
                       (undo->second->interrupted ? " で一部を元に戻した" : " で元に戻した");
        // The values are matched to the fields of RunRow by position, and all are strings, so a
        // swapped pair would still compile.
        rows.push_back({std::to_string(run.number), localTime(run.time),
                        kindInJapanese(run.kind) + (run.interrupted ? "（中断）" : ""), nameShown(run),
                        std::to_string(run.pages.size()), history::sizeText(sizes_.at(index)), undoneBy});
    }
    return rows;
}

std::vector<std::string> RunHistoryModel::pagesOf(std::size_t index) const {
    std::vector<std::string> paths;
    for (const history::HistoryPage& page : runs_.at(index).pages)
        paths.push_back(page.path);
    return shown(paths);
}

// Worked out anew on each call, not kept by `refresh`.
std::size_t RunHistoryModel::restorableCount(std::size_t index) const {
    return history::restorablePages(runs_.at(index)).size();
}

// In the same order as `pagesOf`, so a position in one list is the same page in the other.
std::vector<std::string> RunHistoryModel::storedPagesOf(std::size_t index) const {
    std::vector<std::string> paths;
    for (const history::HistoryPage& page : runs_.at(index).pages)
        paths.push_back(page.path);
    return paths;
}

std::optional<std::string> RunHistoryModel::undoQuestion(std::size_t index) const {
    const std::size_t pages = restorableCount(index);
    if (pages == 0)
        return std::nullopt;
    std::string question = "No." + std::to_string(runs_.at(index).number) + " の " + std::to_string(pages) +
                           " 件のページを元に戻します。よろしいですか？";
    // Otherwise the count reads as a fault: the run lists more pages than the undo takes.
    const std::size_t all = runs_.at(index).pages.size();
    // With 12 pages in the run and 9 that can be put back, the added line says 3 of the 12 are
    // left.
    if (pages < all)
        question += "\n（" + std::to_string(all) + " 件のうち " + std::to_string(all - pages) +
                    " 件は、その後に変更されたため元に戻しません）";
    return question;
}

std::string RunHistoryModel::nothingToUndoText(std::size_t index) const {
    return "No." + std::to_string(runs_.at(index).number) +
           " で元に戻せるページはありません（どのページもその後に変更または削除されています）。何も変更していません。";
}

// The total of pages put back comes from `restoredCount`, while `restored` only supplies names and
// may be shorter. Parts with no page are left out altogether.
std::string RunHistoryModel::outcomeText(const history::UndoOutcome& outcome) {
    const std::string run = "No." + std::to_string(outcome.undone);
    std::string text =
        outcome.restoredCount == 0 ? run + " で元に戻したページはありません。" : run + " を元に戻しました。";
    appendPart(text, "元に戻したページ", shown(outcome.restored), outcome.restoredCount);
    appendPart(text, "その後に変更されたため、そのままにしたページ", shown(outcome.changedSince));
    std::vector<std::string> failed;
    for (const files::FileError& error : outcome.failed)
        failed.push_back(text::displayPath(error.path) + "（" + files::describeErrorInJapanese(error.error) + "）");
    appendPart(text, "元に戻せなかったページ（そのままです）", failed);
    return text;
}

} // namespace sorvane
