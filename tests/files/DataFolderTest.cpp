/*
 * Decides where a program keeps its data and checks the modes of the folders made for it. Each
 * test shapes two temporary folders, one for the program and one for the user, then lets the
 * choice run as an ordinary user and reads back a small answer code. The table covers choices that
 * succeed; the last test covers refusals and the path their message must name. Modes have to be
 * set before the choice runs, because they decide what that user may write.
 */
#include "support/AsUser.h"
#include "support/TempFolder.h"

#include "files/DataFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

// The mask 07777 keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops
// the file type.
unsigned modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// A plain enum, since the answer passes through runAsNobody() as an int and is cast back
// afterwards. The two refusals are kept apart so that an error naming the wrong path does not
// count as the expected one.
enum Answer { kChosen = 0, kOtherFolder = 1, kRefused = 2, kOtherRefusal = 3 };

/// A program folder and a user's folder, both the user's. The choice runs as that user, an
/// ordinary one, since root may write into any folder.
class DataFolderTest : public testing::Test {
protected:
    /// `{program}` and `{user}` in `pattern` become the two folders.
    std::string expand(std::string pattern) const {
        // Searches from the start again after each replacement until the placeholder is gone, so
        // the folder's path must not contain the placeholder itself. "{user}/xdg" becomes the user
        // folder's path followed by "/xdg".
        for (auto [name, path] : {std::pair{"{program}", program_.path()}, std::pair{"{user}", user_.path()}})
            for (auto at = pattern.find(name); at != std::string::npos; at = pattern.find(name))
                pattern.replace(at, std::string_view(name).size(), path);
        return pattern;
    }

    // A missing value stands for a variable that is not set, which differs from an empty string.
    // The installed folder is "/usr/bin" here, so the temporary program folder counts as an
    // ordinary one unless a test changes that.
    files::DataFolderPlace place(const std::optional<std::string>& xdgDataHome,
                                 const std::optional<std::string>& home = "{user}/home") const {
        return {program_.path(), "/usr/bin", xdgDataHome ? std::optional(expand(*xdgDataHome)) : std::nullopt,
                home ? std::optional(expand(*home)) : std::nullopt};
    }

    /// Chooses for `place` as the user: kChosen when the folder chosen is `expected`, kRefused when
    /// the choice is refused with a message that names `expected`.
    Answer choose(const files::DataFolderPlace& place, const std::string& expected) const {
        auto step = [&] {
            try {
                return files::chooseDataFolder("sorvane", place).path() == expected ? kChosen : kOtherFolder;
            } catch (const files::DataFolderError& error) {
                return std::string(error.what()).find(expected) != std::string::npos ? kRefused : kOtherRefusal;
            }
        };
        // An ordinary user already owns both folders and can choose directly. Under root the
        // folders are handed over first, for otherwise the choice would fail on ownership rather
        // than on the modes that the test set.
        if (!runningAsRoot())
            return step();
        giveToNobody(program_.path());
        giveToNobody(user_.path());
        return static_cast<Answer>(runAsNobody(step));
    }

    // Mode 0555 takes the write permission from the owner too, which is the user that the choice
    // runs as.
    void forbidWritingTheProgramFolder() const { chmod(program_.path().c_str(), 0555); }

    TempFolder program_;
    TempFolder user_;
};

/// Where the program runs from; the installed one is in the folder that an installation puts the
/// programs in, which root, for one, may write.
enum class Program { InWritableFolder, InUnwritableFolder, InstalledInWritableFolder };

struct Case {
    const char* name;
    Program program;
    std::optional<std::string> xdgDataHome;
    std::string chosen;
    // When empty, no folder's mode is checked for the row beyond that of the user's folder.
    std::vector<std::string> madePrivate; ///< folders that the choice makes, each 0700
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Choice : public DataFolderTest, public testing::WithParamInterface<Case> {};

TEST_P(Choice, picksTheFolderAndMakesItPrivate) {
    const Case& c = GetParam();
    if (c.program == Program::InUnwritableFolder)
        forbidWritingTheProgramFolder();
    files::DataFolderPlace where = place(c.xdgDataHome);
    if (c.program == Program::InstalledInWritableFolder)
        where.installedFolder = program_.path();
    // 0755 differs from the 0700 of folders that the choice makes, so tightening a folder that was
    // already there would show below.
    chmod(user_.path().c_str(), 0755);
    // The home folder exists beforehand. In the row without XDG_DATA_HOME the new folders
    // therefore begin at .local, and three of them must be private.
    user_.folder("home");

    EXPECT_EQ(choose(where, expand(c.chosen)), kChosen) << expand(c.chosen);
    for (const std::string& folder : c.madePrivate)
        EXPECT_EQ(modeOf(expand(folder)), 0700u) << folder;
    EXPECT_EQ(modeOf(user_.path()), 0755u) << "a folder that was there keeps its mode";
}

// Paths are compared as text, so for "{user}/xdg/" a result with two slashes before "sorvane"
// would fail although it names the same folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, Choice,
    testing::Values(
        Case{"aWritableProgramFolderKeepsTheData", Program::InWritableFolder, "{user}/xdg", "{program}", {}},
        Case{"anInstalledProgramKeepsItPerUserThoughItCouldWriteItsFolder",
             Program::InstalledInWritableFolder,
             "{user}/xdg",
             "{user}/xdg/sorvane",
             {"{user}/xdg", "{user}/xdg/sorvane"}},
        Case{"anUnwritableProgramFolderSendsItToXdgDataHome",
             Program::InUnwritableFolder,
             "{user}/xdg",
             "{user}/xdg/sorvane",
             {"{user}/xdg", "{user}/xdg/sorvane"}},
        Case{"aFinalSlashOfXdgDataHomeIsNotDoubled",
             Program::InUnwritableFolder,
             "{user}/xdg/",
             "{user}/xdg/sorvane",
             {}},
        Case{"withoutXdgDataHomeItGoesUnderHome",
             Program::InUnwritableFolder,
             std::nullopt,
             "{user}/home/.local/share/sorvane",
             {"{user}/home/.local", "{user}/home/.local/share", "{user}/home/.local/share/sorvane"}},
        Case{"anEmptyXdgDataHomeIsIgnored", Program::InUnwritableFolder, "", "{user}/home/.local/share/sorvane", {}},
        Case{"aRelativeXdgDataHomeIsIgnored",
             Program::InUnwritableFolder,
             "relative/data",
             "{user}/home/.local/share/sorvane",
             {}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(DataFolderTest, aDataFolderThatIsThereIsUsedAsItIs) {
    forbidWritingTheProgramFolder();
    user_.folder("xdg/sorvane");
    // 0750 is neither the 0700 of a new folder nor a mode that stops its owner from writing: the
    // folder is usable, and a reset of its mode would be noticed.
    chmod(user_.at("xdg/sorvane").c_str(), 0750);
    EXPECT_EQ(choose(place("{user}/xdg"), user_.at("xdg/sorvane")), kChosen);
    EXPECT_EQ(modeOf(user_.at("xdg/sorvane")), 0750u);
}

TEST_F(DataFolderTest, aFolderThatCannotBeHadIsRefusedWithItsName) {
    forbidWritingTheProgramFolder();
    user_.write("taken/sorvane", "");
    user_.write("file", "");
    user_.folder("locked");
    chmod(user_.at("locked").c_str(), 0555);

    // With no usable place for the user, the message has to name the program folder, the one that
    // was tried and could not be written.
    EXPECT_EQ(choose(place(std::nullopt, std::nullopt), program_.path()), kRefused) << "no home folder";
    EXPECT_EQ(choose(place(std::nullopt, "relative/home"), program_.path()), kRefused)
        << "a home that is not an absolute path";
    EXPECT_EQ(choose(place("{user}/taken"), user_.at("taken/sorvane")), kRefused) << "a file in its place";
    // The data folder would lie below "file", which is a regular file, so the message must contain
    // the path of that obstacle.
    EXPECT_EQ(choose(place("{user}/file/below"), user_.at("file")), kRefused) << "a file on the way";
    // "locked" itself may be entered but not written, so making "data" in it fails, and the
    // message names the folder that could not be made.
    EXPECT_EQ(choose(place("{user}/locked/data"), user_.at("locked/data")), kRefused) << "a folder not writable";
}

} // namespace
