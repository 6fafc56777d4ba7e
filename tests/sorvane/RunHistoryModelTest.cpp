#include "sorvane/RunHistoryModel.h"

#include <gtest/gtest.h>

#include <cerrno>

using sorvane::RunHistoryModel;

namespace {

std::vector<std::string> pagesNamed(int count) {
    std::vector<std::string> pages;
    for (int n = 1; n <= count; ++n)
        pages.push_back("/site/" + std::to_string(n) + ".html");
    return pages;
}

struct OutcomeCase {
    const char* what;
    store::UndoOutcome outcome;
    std::string expected;
};

class OutcomeText : public testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeText, namesEveryKindOfPage) {
    EXPECT_EQ(RunHistoryModel::outcomeText(GetParam().outcome), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeText,
    testing::Values(
        OutcomeCase{"restored",
                    {4, 5, {"/site/a.html"}, {}, {}},
                    "No.4 を元に戻しました。\n\n元に戻したページ：1 件\n/site/a.html"},
        OutcomeCase{"everyKind",
                    {2, 3, {"/a.html"}, {"/b.html"}, {{"/c.html", EACCES}}},
                    "No.2 を元に戻しました。\n\n元に戻したページ：1 件\n/a.html"
                    "\n\nその後に変更されたため、そのままにしたページ：1 件\n/b.html"
                    "\n\n元に戻せなかったページ（そのままです）：1 件\n/c.html（アクセスが許可されていません）"},
        OutcomeCase{
            "nothingRestored",
            {7, std::nullopt, {}, {"/b.html"}, {}},
            "No.7 で元に戻したページはありません。\n\nその後に変更されたため、そのままにしたページ：1 件\n/b.html"},
        OutcomeCase{"manyPages",
                    {1, 2, pagesNamed(12), {}, {}},
                    "No.1 を元に戻しました。\n\n元に戻したページ：12 件\n/site/1.html\n/site/2.html\n/site/3.html\n"
                    "/site/4.html\n/site/5.html\n/site/6.html\n/site/7.html\n/site/8.html\n/site/9.html\n"
                    "/site/10.html\nほか 2 件"}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.what); });

} // namespace
