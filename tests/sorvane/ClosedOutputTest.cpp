#include "StoredList.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

extern char** environ;

namespace {

TEST(ClosedOutput, aReaderThatStopsEarlyDoesNotEndTheRun) {
    TempFolder program, tree;
    std::filesystem::copy_file(SORVANE_BINARY, program.at("sorvane"));
    storeList(store::ProgramFolder(program.path()), "list", {tree.folder("site")}, program.write("c.txt", "new\r\n"));
    // Pages that cannot be updated make the run write to both outputs at its end.
    for (int n = 0; n < 20; ++n)
        tree.write("site/p" + std::to_string(n) + ".html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n");
    tree.write("site/q.html", "<!-- start -->\r\nno end\r\n");

    int output[2];
    ASSERT_EQ(pipe(output), 0);
    close(output[0]); // as `| true` does before the program writes
    std::string binary = program.at("sorvane");
    char* arguments[] = {binary.data(), const_cast<char*>("--run-list"), const_cast<char*>("list"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, binary.c_str(), &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    int status = 0;
    waitpid(child, &status, 0);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(readBytes(tree.at("site/p" + std::to_string(n) + ".html")),
                  "<!-- start -->\r\nnew\r\n\r\n<!-- end -->\r\n");
}

} // namespace
