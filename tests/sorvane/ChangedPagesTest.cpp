/*
 * Runs stored lists through the command line, inside the test process, and checks the lists of
 * changed pages it gives, either printed from the history or written to a file by the run itself.
 * A test first runs a list over a temporary tree, then compares exit status, both captured streams
 * and the bytes on disk. The page names are chosen to be awkward: a line-ended list cannot carry a
 * name that holds a line break, so such a run ends as incomplete, while a NUL-ended list carries
 * them all.
 */
#include "StoredList.h"

#include "support/AsUser.h"
#include "support/TempFolder.h"

#include "sorvane/CommandLine.h"

#include "store/Store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace testing_support;

namespace {

// Holds the default codes on lines of their own, so a run with the content "new" has something to
// replace.
const std::string kOld = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";

/// Names an upload meets: a blank, a line break, code page 932 bytes (タ), a sub-folder.
const std::vector<std::string> kChanged = {"a b.html", "new\nline.html", "\x83\x5e.html", "sub/c.html"};

class ChangedPagesTest : public testing::Test {
protected:
    // `program_` must stay declared before `program_folder_`: members are built in the order of
    // declaration, and the folder takes its path from it.
    ChangedPagesTest() : program_folder_(program_.path()) {}

    void SetUp() override {
        for (const std::string& name : kChanged)
            tree_.write("site/" + name, kOld);
        // Has no block, so a run leaves it alone and no list of changed pages may name it.
        tree_.write("site/plain.html", "no block\r\n");
        storeList(program_folder_, "list", {tree_.folder("site")}, program_.write("content.txt", "new\r\n"));
    }

    // Empties both streams first, so that what a test reads afterwards comes from the last command
    // alone.
    int command(const std::vector<std::string>& arguments) {
        out_.str("");
        err_.str("");
        return sorvane::runCommandLine(arguments, program_folder_, out_, err_);
    }

    /// The entries of a list, each ended by `end`, sorted.
    static std::vector<std::string> entries(const std::string& text, char end) {
        std::vector<std::string> found;
        // For "a\nb\n" the ends are found at 1 and 3, which gives "a" and "b" and leaves `at` at
        // 4, the size. An empty text gives no entries.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t next = text.find(end, at);
            EXPECT_NE(next, std::string::npos) << "every entry ends with its end";
            // Without this break an unended last entry would loop for ever: npos + 1 wraps to 0
            // and the search would start again.
            if (next == std::string::npos)
                break;
            found.push_back(text.substr(at, next - at));
            at = next + 1;
        }
        // Sorted here and in `under`, so that a comparison does not depend on the order in which
        // the run met the pages.
        std::sort(found.begin(), found.end());
        return found;
    }

    /// `names` below `folder`, sorted.
    static std::vector<std::string> under(const std::string& folder, std::vector<std::string> names) {
        for (std::string& name : names)
            name = folder + name;
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder program_;
    TempFolder tree_;
    files::ProgramFolder program_folder_;
    std::ostringstream out_, err_;
};

TEST_F(ChangedPagesTest, aRunsPagesArePrintedForAnUploadOneALineOrEndedByNul) {
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    const std::string site = tree_.at("site/");

    // The name with the line break cannot stand in a line list, so the other three are printed and
    // the status tells that the list is not whole.
    EXPECT_EQ(command({"--history", "1", "--pages"}), sorvane::kExitIncomplete);
    EXPECT_EQ(entries(out_.str(), '\n'), under(site, {"a b.html", "\x83\x5e.html", "sub/c.html"}));
    // The error stream shows the break as a backslash and an n, which keeps the message on one
    // line. The list itself holds raw bytes.
    EXPECT_EQ(err_.str(), "left out of the list, its name holds a line break (use -0): " + site + "new\\nline.html\n");

    for (const char* nul : {"-0", "--null"}) {
        EXPECT_EQ(command({"--history", "1", "--pages", nul}), sorvane::kExitDone) << err_.str();
        EXPECT_EQ(entries(out_.str(), '\0'), under(site, kChanged)) << nul;
        EXPECT_EQ(err_.str(), "");
    }
}

TEST_F(ChangedPagesTest, pagesAreGivenRelativeToAFolderAndThoseOutsideItAreNamed) {
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    // However the folder is written.
    for (const std::string& folder : {tree_.at("site"), tree_.at("site/"), tree_.path() + "//site/./"}) {
        EXPECT_EQ(command({"--history", "1", "--pages", "-0", "--relative-to", folder}), sorvane::kExitDone)
            << folder << err_.str();
        EXPECT_EQ(entries(out_.str(), '\0'), under("", kChanged)) << folder;
    }
    // Only sub/c.html lies below this folder, and it loses the whole prefix.
    EXPECT_EQ(command({"--history", "1", "--pages", "--relative-to", tree_.at("site/sub")}), sorvane::kExitIncomplete);
    EXPECT_EQ(out_.str(), "c.html\n");
    // Named escaped, as every path on a terminal.
    const std::string named = err_.str();
    // The byte 0x83 is shown as an escape, and the 0x5e after it is the plain character ^.
    for (const char* name : {"a b.html", "new\\nline.html", "\\x83^.html"})
        EXPECT_NE(named.find("left out of the list, outside " + tree_.at("site/sub") + ": " + tree_.at("site/") + name),
                  std::string::npos)
            << named;
    // Three pages make three lines, although one of the names holds a line break itself.
    EXPECT_EQ(std::count(named.begin(), named.end(), '\n'), 3) << named;
    // A folder that only begins like the pages' folder holds none of them.
    EXPECT_EQ(command({"--history", "1", "--pages", "--relative-to", tree_.at("sit")}), sorvane::kExitIncomplete);
    EXPECT_EQ(out_.str(), "");
}

TEST_F(ChangedPagesTest, aListRunThroughALinkIsStillRelativeToTheRealFolder) {
    ASSERT_EQ(symlink(tree_.at("site").c_str(), tree_.at("link").c_str()), 0);
    // The list is stored with the link's path, yet the pages must come out relative to the folder
    // the link points to.
    storeList(program_folder_, "linked", {tree_.at("link/")}, program_.at("content.txt"));
    ASSERT_EQ(command({"--run-list", "linked"}), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(command({"--history", "1", "--pages", "-0", "--relative-to", tree_.at("site")}), sorvane::kExitDone)
        << err_.str();
    EXPECT_EQ(entries(out_.str(), '\0'), under("", kChanged));
}

TEST_F(ChangedPagesTest, wrongUsesAreRefusedWithAMessage) {
    ASSERT_EQ(command({"--run-list", "list"}), sorvane::kExitDone) << err_.str();
    // Only one run has been made, so there is no run 7. The other rows leave out a needed value or
    // partner option, or ask for a changed list where no pages are written.
    const std::vector<std::vector<std::string>> wrong = {
        {"--history", "7", "--pages"},
        {"--history", "--pages"},
        {"--pages"},
        {"--history", "1", "-0"},
        {"--history", "1", "--pages", "--relative-to"},
        {"--run-list", "list", "--changed-list"},
        {"--run-list", "list", "--dry-run", "--changed-list", program_.at("x")},
        {"--undo", "--changed-list", program_.at("x")},
    };
    for (const auto& words : wrong) {
        EXPECT_EQ(command(words), sorvane::kExitUsage) << words.back();
        EXPECT_EQ(out_.str(), "") << words.back();
        EXPECT_NE(err_.str(), "") << words.back();
    }
    EXPECT_FALSE(exists(program_.at("x")));
}

TEST_F(ChangedPagesTest, aChangedListIsWrittenWholeAlsoWhenTheRunNamedPages) {
    tree_.write("site/unterminated.html", "<!-- start -->\r\nno end\r\n");
    const std::string file = program_.at("changed.txt");
    // Incomplete for two reasons: one page has no end code, and one changed page cannot stand in a
    // line list.
    EXPECT_EQ(command({"--run-list", "list", "--changed-list", file, "--relative-to", tree_.at("site")}),
              sorvane::kExitIncomplete);
    EXPECT_NE(err_.str().find("unterminated.html"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("new\\nline.html"), std::string::npos) << "left out of a line list";
    EXPECT_EQ(entries(readBytes(file), '\n'), under("", {"a b.html", "\x83\x5e.html", "sub/c.html"}));
    struct stat first {};
    ASSERT_EQ(stat(file.c_str(), &first), 0);

    // Run again: nothing changes, and the list says so, replacing the last one whole.
    EXPECT_EQ(command({"--run-list", "list", "--changed-list", file, "-0"}), sorvane::kExitIncomplete);
    EXPECT_EQ(readBytes(file), "");
    struct stat second {};
    ASSERT_EQ(stat(file.c_str(), &second), 0);
    // Writing into the old file would keep its inode number, so a new number shows that another
    // file took its name.
    EXPECT_NE(second.st_ino, first.st_ino) << "replaced, not written over";
    EXPECT_EQ(second.st_mode, first.st_mode);
    for (const auto& entry : std::filesystem::directory_iterator(program_.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".~")) << "nothing left behind: " << entry.path();
}

TEST_F(ChangedPagesTest, aBatchWritesOneListOfAllItsLists) {
    tree_.write("other/d.html", kOld);
    storeList(program_folder_, "other", {tree_.folder("other")}, program_.at("content.txt"));
    auto opened = store::Store::open(program_folder_);
    auto& store = std::get<store::Store>(opened);
    // The first table holds the batch, the second one row for each list that belongs to it.
    store.Execute("INSERT INTO 一括 (名称,フラグ) VALUES('both','html') ;");
    store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES('both','list') ;");
    store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES('both','other') ;");
    const std::string file = program_.at("changed");
    EXPECT_EQ(command({"--run-batch", "both", "--changed-list", file, "-0"}), sorvane::kExitDone) << err_.str();
    std::vector<std::string> all = under(tree_.at("site/"), kChanged);
    all.push_back(tree_.at("other/d.html"));
    // Sorted again, since the page of the second list was added after `under` had sorted the
    // others.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(entries(readBytes(file), '\0'), all);
}

TEST_F(ChangedPagesTest, aChangedListThatCannotBeWrittenStopsTheRunBeforeItBegins) {
    const std::string missing = program_.at("no/such/folder/changed.txt");
    EXPECT_EQ(command({"--run-list", "list", "--changed-list", missing}), sorvane::kExitUsage);
    EXPECT_EQ(err_.str(),
              "sorvane: nothing was run: cannot write the changed list " + missing + ": No such file or directory\n");
    EXPECT_EQ(readBytes(tree_.at("site/a b.html")), kOld);
    // Here the path exists but is a folder, which cannot be written as a file. It must also be
    // found out before a page is touched.
    EXPECT_EQ(command({"--run-list", "list", "--changed-list", program_.path()}), sorvane::kExitUsage);
    EXPECT_EQ(readBytes(tree_.at("site/a b.html")), kOld);
}

} // namespace
