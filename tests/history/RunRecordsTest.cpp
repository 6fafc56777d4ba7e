#include "support/TempFolder.h"

#include "files/ContentFingerprint.h"
#include "files/ProgramFolder.h"
#include "history/RunHistory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

/// A run's records as written into run 7 of `program`: records that straddle the pieces they are
/// read in, one longer than a piece, paths holding spaces and line breaks, records with and
/// without their folder, and after them the first half of a record, as a kill leaves it.
std::vector<history::HistoryPage> writeRecords(TempFolder& program) {
    const auto fingerprint = files::ContentFingerprint::parse("w0123456789abcdef 4096");
    EXPECT_TRUE(fingerprint);
    std::vector<history::HistoryPage> written;
    std::string pages;
    for (int i = 0; pages.size() < 3 * 1024 * 1024; ++i) {
        const std::size_t length = i == 1000 ? 1536 * 1024 : static_cast<std::size_t>(i % 300);
        history::HistoryPage page{"/srv/site/" + std::string(length, 'p') + " a\nb" + std::to_string(i) + ".html",
                                  std::to_string(i + 1), *fingerprint,
                                  i % 3 == 0 ? std::string() : "/srv/site/real " + std::to_string(i)};
        pages += history::historyRecord(page);
        written.push_back(std::move(page));
    }
    const std::string cut = history::historyRecord(written.front());
    program.write("history/7/run", "1700000000\nlist\nsite");
    program.write("history/7/pages", pages + cut.substr(0, cut.size() / 2));
    return written;
}

void expectSame(const std::vector<history::HistoryPage>& read, const std::vector<history::HistoryPage>& written) {
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(read[i].path, written[i].path) << "record " << i;
        ASSERT_EQ(read[i].kept, written[i].kept) << "record " << i;
        ASSERT_EQ(read[i].folder, written[i].folder) << "record " << i;
        ASSERT_TRUE(read[i].newContent == written[i].newContent) << "record " << i;
    }
}

TEST(RunRecords, comeBackAsWrittenAcrossThePiecesTheyAreReadIn) {
    TempFolder program;
    const auto written = writeRecords(program);
    auto run = history::RunHistory(files::ProgramFolder(program.path())).run(7);
    ASSERT_TRUE(run);
    expectSame(run->pages, written);
}

/// What an undo reads, the newest record first and a piece of the file at a time.
TEST(RunRecords, comeBackNewestFirstAcrossThePiecesTheyAreReadIn) {
    TempFolder program;
    auto written = writeRecords(program);
    std::vector<history::HistoryPage> read;
    history::RunHistory(files::ProgramFolder(program.path()))
        .eachPageNewestFirst(7, [&read](history::HistoryPage&& page) { read.push_back(std::move(page)); });
    std::reverse(written.begin(), written.end());
    expectSame(read, written);
}

} // namespace
