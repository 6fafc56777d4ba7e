/*
 * Checks how the history of runs is put into words: the text that sums up an undo, and the rows
 * that list past runs. The text cases fill an UndoOutcome by hand, while the row test records two
 * runs in a temporary program folder, marks the second as interrupted and lets the model read them
 * back.
 */
#include "support/TempFolder.h"

#include "sorvane/RunHistoryModel.h"

#include "files/PinnedFile.h"
#include "history/HistoryRecorder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

using sorvane::RunHistoryModel;

namespace {

// Numbering starts at 1, so the names match the expected texts directly.
std::vector<std::string> pagesNamed(int count) {
    std::vector<std::string> pages;
    for (int n = 1; n <= count; ++n)
        pages.push_back("/site/" + std::to_string(n) + ".html");
    return pages;
}

struct OutcomeCase {
    const char* what;
    // Filled by position in the cases: the first number appears after "No.", the third is the
    // count of restored pages, and the lists hold restored, changed and failed pages in that
    // order.
    history::UndoOutcome outcome;
    std::string expected;
};

class OutcomeText : public testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeText, namesEveryKindOfPage) {
    EXPECT_EQ(RunHistoryModel::outcomeText(GetParam().outcome), GetParam().expected);
}

// A list with no pages loses its whole section. At most ten names are shown, and the rest is
// worked out from the count, not from the names: 12 - 10 gives 2, and 250000 - 10 gives 249990.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeText,
    testing::Values(
        OutcomeCase{"restored",
                    {4, 5, 1, {"/site/a.html"}, {}, {}, std::nullopt},
                    "No.4 を元に戻しました。\n\n元に戻したページ：1 件\n/site/a.html"},
        OutcomeCase{"everyKind",
                    {2, 3, 1, {"/a.html"}, {"/b.html"}, {{"/c.html", EACCES}}, std::nullopt},
                    "No.2 を元に戻しました。\n\n元に戻したページ：1 件\n/a.html"
                    "\n\nその後に変更されたため、そのままにしたページ：1 件\n/b.html"
                    "\n\n元に戻せなかったページ（そのままです）：1 件\n/c.html（アクセスが許可されていません）"},
        OutcomeCase{
            "nothingRestored",
            {7, std::nullopt, 0, {}, {"/b.html"}, {}, std::nullopt},
            "No.7 で元に戻したページはありません。\n\nその後に変更されたため、そのままにしたページ：1 件\n/b.html"},
        OutcomeCase{"manyPages",
                    {1, 2, 12, pagesNamed(12), {}, {}, std::nullopt},
                    "No.1 を元に戻しました。\n\n元に戻したページ：12 件\n/site/1.html\n/site/2.html\n/site/3.html\n"
                    "/site/4.html\n/site/5.html\n/site/6.html\n/site/7.html\n/site/8.html\n/site/9.html\n"
                    "/site/10.html\nほか 2 件"},
        // An undo names only its first pages; the count is of them all.
        OutcomeCase{"morePagesThanNamed",
                    {1, 2, 250000, pagesNamed(history::UndoOutcome::kRestoredNamed), {}, {}, std::nullopt},
                    "No.1 を元に戻しました。\n\n元に戻したページ：250000 件\n/site/1.html\n/site/2.html\n/site/3.html\n"
                    "/site/4.html\n/site/5.html\n/site/6.html\n/site/7.html\n/site/8.html\n/site/9.html\n"
                    "/site/10.html\nほか 249990 件"}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.what); });

TEST(RunRows, markARunThatWasInterrupted) {
    testing_support::TempFolder program, tree;
    files::ProgramFolder programFolder(program.path());
    const std::string page = tree.write("page.html", "old\r\n");
    // The order fixes the run numbers: the update becomes run 1 and the undo run 2, the one marked
    // below.
    for (const char* kind : {history::kRunOfList.data(), history::kRunOfUndo.data()}) {
        auto started = history::HistoryRecorder::start(programFolder, kind, "1", 20);
        auto& recorder = std::get<history::HistoryRecorder>(started);
        files::FolderOpener folders;
        auto opened = files::openPinned(page, folders);
        auto& pinned = std::get<files::OpenedPinnedFile>(opened);
        // The old content is kept first because record needs the name that keepOld returns.
        // Without a record, finish would drop the run and no row would appear.
        auto kept = recorder.keepOld(pinned.pinned, pinned.file.fd());
        recorder.record(pinned.pinned, std::get<std::string>(kept),
                        std::get<files::ContentFingerprint>(files::fingerprintOfFile(pinned.file.fd())));
        ASSERT_EQ(recorder.writeRecords(), 0);
        recorder.finish();
    }
    // The undo, run 2, as a kill leaves it once the history has been looked at under its lock.
    std::ofstream(history::RunHistory(programFolder).folderOf(2) + "/" + std::string(history::kRunInterruptedFile));

    RunHistoryModel model(programFolder);
    model.refresh();
    const auto rows = model.rows();
    // The newest run comes first, so the interrupted undo is row 0.
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].kind, "元に戻す（中断）");
    EXPECT_EQ(rows[0].pageCount, "1");
    EXPECT_EQ(rows[1].kind, "更新");
}

} // namespace
