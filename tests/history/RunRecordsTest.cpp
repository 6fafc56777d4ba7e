#include "support/TempFolder.h"

#include "files/ContentFingerprint.h"
#include "files/ProgramFolder.h"
#include "history/RunHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

/// A run's records are read a piece at a time: records that straddle the pieces, paths holding
/// spaces and line breaks, records with and without their folder, all come back as written, and a
/// last record that a kill cut short is left out.
TEST(RunRecords, comeBackAsWrittenAcrossThePiecesTheyAreReadIn) {
    TempFolder program;
    const auto fingerprint = files::ContentFingerprint::parse("w0123456789abcdef 4096");
    ASSERT_TRUE(fingerprint);
    std::vector<history::HistoryPage> written;
    std::string pages;
    for (int i = 0; pages.size() < 3 * 1024 * 1024; ++i) {
        history::HistoryPage page{
            "/srv/site/" + std::string(static_cast<std::size_t>(i % 300), 'p') + " a\nb" + std::to_string(i) + ".html",
            std::to_string(i + 1), *fingerprint, i % 3 == 0 ? std::string() : "/srv/site/real " + std::to_string(i)};
        pages += history::historyRecord(page);
        written.push_back(std::move(page));
    }
    const std::string cut = history::historyRecord(written.front());
    program.write("history/7/run", "1700000000\nlist\nsite");
    program.write("history/7/pages", pages + cut.substr(0, cut.size() / 2));

    auto run = history::RunHistory(files::ProgramFolder(program.path())).run(7);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->pages.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(run->pages[i].path, written[i].path) << "record " << i;
        ASSERT_EQ(run->pages[i].kept, written[i].kept) << "record " << i;
        ASSERT_EQ(run->pages[i].folder, written[i].folder) << "record " << i;
        ASSERT_TRUE(run->pages[i].newContent == written[i].newContent) << "record " << i;
    }
}

} // namespace
