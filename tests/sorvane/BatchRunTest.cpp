/*
 * Runs batches of stored lists through runBatchLists with no window and checks the pages, the
 * overall result and what the sink was told. The fixture stores four lists, and each case names
 * the ones to run and the pages expected afterwards. For every list it runs, runBatchLists calls
 * back with the stored settings; the callback makes a ReplacementRun, whose result feeds into the
 * batch's.
 */
#include "RecordingRunSink.h"
#include "StoredList.h"

#include "support/HeldFolder.h"
#include "support/TempFolder.h"

#include "sorvane/BatchRun.h"
#include "sorvane/ReplacementRun.h"

#include "store/Store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

using namespace testing_support;

namespace {

std::string page(const std::string& inner) {
    return "<!-- start -->\r\n" + inner + "<!-- end -->\r\n";
}

const std::string kOld = page("old\r\n");

// One batch: `marked` gives the list names in running order, and `refused` is the result expected
// for the batch as a whole, not for one list.
struct BatchCase {
    const char* name;
    std::vector<std::string> marked;
    bool refused;
    std::map<std::string, std::string> pages; ///< by folder, what its page holds after the batch
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const BatchCase& batch, std::ostream* os) {
    *os << batch.name;
}

/// Lists of a batch that each go their own way: one over "a", one whose content file cannot be
/// read, one whose content file is missing, one more over "a" after the first.
class BatchRunTest : public testing::TestWithParam<BatchCase> {
protected:
    BatchRunTest() : program_folder_(program_.path()) {
        for (const char* folder : {"a", "unreadable", "missing"})
            tree_.write(std::string(folder) + "/page.html", kOld);
        // A named pipe exists but is no regular file, which sets this list apart from "missing",
        // whose gone.txt is never written.
        const std::string pipe = program_.at("pipe.txt");
        mkfifo(pipe.c_str(), 0600);
        storeList(program_folder_, "first", {tree_.folder("a")}, program_.write("one.txt", "one\r\n"));
        storeList(program_folder_, "unreadable", {tree_.folder("unreadable")}, pipe);
        storeList(program_folder_, "missing", {tree_.folder("missing")}, program_.at("gone.txt"));
        storeList(program_folder_, "again", {tree_.folder("a")}, program_.write("two.txt", "two\r\n"));
    }

    TempFolder program_, tree_;
    files::ProgramFolder program_folder_;
};

TEST_P(BatchRunTest, eachListRunsOnItsStoredSettingsAndARefusedOneChangesNothing) {
    const BatchCase& batch = GetParam();
    auto opened = store::Store::open(program_folder_);
    auto& store = std::get<store::Store>(opened);
    sorvane::ListCatalog catalog(store);
    RecordingRunSink sink;
    auto held = holdProgramFolder(program_folder_);
    const bool refused =
        sorvane::runBatchLists(catalog, batch.marked, [&](const std::string&, const sorvane::ListSettings& settings) {
            // Each list gets a run of its own, while the store, the hold on the program folder and
            // the sink are shared by the whole batch.
            sorvane::ReplacementRun run(store, program_folder_, held, sink, nullptr);
            return run.renewal(settings);
        });
    // One refusing list is enough to make this true, even when the lists around it ran.
    EXPECT_EQ(refused, batch.refused);
    for (const auto& [folder, bytes] : batch.pages)
        EXPECT_EQ(readBytes(tree_.at(folder + "/page.html")), bytes) << folder;
    const bool marksUnreadable =
        std::find(batch.marked.begin(), batch.marked.end(), "unreadable") != batch.marked.end();
    // Only the pipe counts as unreadable content. A missing content file refuses its list too, but
    // leaves this field unset.
    EXPECT_EQ(sink.unreadableContent.has_value(), marksUnreadable);
    if (marksUnreadable) {
        EXPECT_EQ(sink.unreadableContent->path, program_.at("pipe.txt"));
    }
}

// In the first case "first" writes "one" and "again" then replaces it, so "two" remains, followed
// by its own line end and one more. A name with no stored list, as in the last case, is skipped
// and does not count as a refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRunTest,
    testing::Values(
        BatchCase{"twoListsOverTheSamePagesApplyInOrder", {"first", "again"}, false, {{"a", page("two\r\n\r\n")}}},
        BatchCase{"anUnreadableContentFileRefusesOnlyItsList",
                  {"first", "unreadable", "again"},
                  true,
                  {{"a", page("two\r\n\r\n")}, {"unreadable", kOld}}},
        BatchCase{"aMissingContentFileRefusesOnlyItsList",
                  {"missing", "first"},
                  true,
                  {{"a", page("one\r\n\r\n")}, {"missing", kOld}}},
        BatchCase{"aMemberNoLongerStoredIsPassedOver", {"deleted", "first"}, false, {{"a", page("one\r\n\r\n")}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
