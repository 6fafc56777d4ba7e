#include "StoredList.h"

#include "support/ProgramProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace testing_support;

namespace {

TEST(ClosedOutput, aReaderThatStopsEarlyDoesNotEndTheRun) {
    TempFolder program, tree;
    std::filesystem::copy_file(SORVANE_BINARY, program.at("sorvane"));
    storeList(files::ProgramFolder(program.path()), "list", {tree.folder("site")}, program.write("c.txt", "new\r\n"));
    // Pages that cannot be updated make the run write to both outputs at its end.
    for (int n = 0; n < 20; ++n)
        tree.write("site/p" + std::to_string(n) + ".html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    tree.write("site/q.html", "<!-- start -->\r\nno end\r\n");

    int output[2];
    ASSERT_EQ(pipe(output), 0);
    close(output[0]); // as `| true` does before the program writes
    pid_t child = startProgram(program.at("sorvane"), {"--run-list", "list"}, output[1]);
    ASSERT_GT(child, 0);
    close(output[1]);

    EXPECT_EQ(exitStatusOf(child), 3) << "-1: ended by a signal";
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(readBytes(tree.at("site/p" + std::to_string(n) + ".html")),
                  "<!-- start -->\r\nnew\r\n\r\n<!-- end -->\r\n");
}

} // namespace
