#include "StoredList.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace testing_support;

namespace {

/// The shell blocks of the README's upload recipe, in order.
std::vector<std::string> recipeBlocks() {
    std::ifstream readme(README_FILE);
    std::stringstream text;
    text << readme.rdbuf();
    const std::string whole = text.str();
    const std::size_t start = whole.find("**Uploading only what a run changed.**");
    const std::size_t end = whole.find("\n**", start + 1);
    std::vector<std::string> blocks;
    for (std::size_t at = whole.find("```sh\n", start); at < end; at = whole.find("```sh\n", at)) {
        at += 6;
        const std::size_t close = whole.find("```\n", at);
        blocks.push_back(whole.substr(at, close - at));
        at = close + 4;
    }
    return blocks;
}

/// `block` with `values` set: the lines of the block that set one set it to its value instead,
/// and those that an earlier block of the recipe set are set first.
std::string withValues(const std::string& block, const std::map<std::string, std::string>& values) {
    std::istringstream lines(block);
    std::string result;
    for (const auto& [name, value] : values)
        result += name + "='" + value + "'\n";
    for (std::string line; std::getline(lines, line);) {
        for (const auto& [name, value] : values) {
            if (line.starts_with(name + "="))
                line = name + "='" + value + "'";
        }
        result += line + "\n";
    }
    return result;
}

bool have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

/// The recipe as the README gives it, run by the shell in `folder` with the program first on the path.
class UploadRecipeTest : public testing::Test {
protected:
    UploadRecipeTest() : program_folder_(program_.path()) {}

    void SetUp() override {
        std::filesystem::copy_file(SORVANE_BINARY, program_.at("sorvane"));
        for (const auto& [name, bytes] : kPages)
            tree_.write("site/" + name, bytes);
        storeList(program_folder_, "site", {tree_.folder("site")}, program_.write("content.txt", "new\r\n"));
        // Pages made long ago, so that a page the run changes is newer by any clock's grain.
        makeOld(tree_.at("site"));
    }

    int shell(const std::string& script) {
        const std::string path = program_.path() + ":" + std::getenv("PATH");
        pid_t child = fork();
        if (child == 0) {
            if (chdir(work_.path().c_str()) != 0)
                _exit(126);
            setenv("PATH", path.c_str(), 1);
            execl("/bin/sh", "sh", "-euc", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /// An upload made before the run: the site as it was, with times.
    void uploadWhole(const std::string& server) {
        ASSERT_EQ(shell("rsync -a '" + tree_.at("site/") + "' '" + server + "/'"), 0);
    }

    /// Marks the server's copies of `pages` (keeping their size, which an upload may compare), so
    /// that an upload that sends one again shows.
    static void mark(const std::string& server, const std::set<std::string>& pages) {
        for (const std::string& page : pages) {
            const std::string bytes = readBytes(server + "/" + page);
            std::ofstream(server + "/" + page) << marked(bytes);
        }
    }

    static std::string marked(const std::string& bytes) { return std::string(bytes.size(), '#'); }

    /// The server holds what the site holds now, but for the `marked` pages, which were not sent.
    void expectUploaded(const std::string& server, const std::set<std::string>& marked) {
        auto site = contentsBelow(tree_.at("site"));
        auto uploaded = contentsBelow(server);
        ASSERT_EQ(uploaded.size(), site.size());
        for (const auto& [path, bytes] : site) {
            const std::string relative = path.substr(tree_.at("site/").size());
            EXPECT_EQ(uploaded.at(server + "/" + relative), marked.contains(relative) ? this->marked(bytes) : bytes)
                << relative;
        }
    }

    /// Dates every file below `folder` long ago.
    static void makeOld(const std::string& folder) {
        for (const auto& [path, bytes] : contentsBelow(folder)) {
            struct timespec times[2] = {{946684800, 0}, {946684800, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
    }

    static inline const std::map<std::string, std::string> kPages = {
        {"a b.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n"},
        {"\x83\x5e.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n"},
        {"sub/c.html", "<!-- start -->\r\nold\r\n<!-- end -->\r\n"},
        {"plain.html", "no block\r\n"},
    };

    TempFolder program_;
    TempFolder tree_;
    TempFolder work_;
    TempFolder servers_;
    files::ProgramFolder program_folder_;
};

TEST_F(UploadRecipeTest, theReadmesRecipeUploadsWhatARunChangedAndNothingElse) {
    if (!have("rsync"))
        GTEST_FAIL() << "rsync is missing: bash tools/packages.sh installs it";
    const std::vector<std::string> blocks = recipeBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    const std::string server = servers_.folder("rsync") + "site";
    const std::string again = servers_.folder("again") + "site";
    uploadWhole(server);
    uploadWhole(again);

    mark(server, {"plain.html"});
    mark(again, {"plain.html"});

    const std::string site = tree_.at("site");
    EXPECT_EQ(shell(withValues(blocks[0], {{"site", site}, {"server", server}})), 0);
    expectUploaded(server, {"plain.html"});

    EXPECT_EQ(shell(withValues(blocks[1], {{"site", site}, {"server", again}, {"run", "1"}})), 0);
    expectUploaded(again, {"plain.html"});

    if (!have("lftp"))
        GTEST_SKIP() << "lftp is missing: its line was not tried";
    // A mirror made long ago; since then one page lost its new block.
    const std::string ftp = servers_.folder("ftp") + "site";
    ASSERT_EQ(shell("lftp -c \"open file://" + servers_.at("ftp") + "; mirror --reverse " + site + " site\""), 0);
    tree_.write("site/sub/c.html", kPages.at("sub/c.html"));
    mark(ftp, {"plain.html", "a b.html"});
    makeOld(site);
    makeOld(ftp);
    ASSERT_EQ(shell("sorvane --run-list site"), 0);
    EXPECT_EQ(shell(withValues(blocks[2], {{"site", site}, {"ftp", "file://" + ftp}})), 0);
    expectUploaded(ftp, {"plain.html", "a b.html"});
}

} // namespace
