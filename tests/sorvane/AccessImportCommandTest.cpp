/*
 * Runs the --import-access command in-process on an Access fixture and checks the exit status, the
 * text on both streams and what is left on disk. One temporary folder stands as the program
 * folder, where the store is made, and a second one as the tree that mapped paths lead to. Tests
 * hand their arguments to command(), which keeps the output of the latest run for comparison. For
 * refused imports, several tests also check that the program folder is still empty or that the
 * store kept its bytes.
 */
#include "support/TempFolder.h"

#include "sorvane/CommandLine.h"

#include "store/Store.h"
#include "text/Cp932.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace testing_support;

namespace {

const std::string kAccessFile = std::string(ACCESS_FIXTURES) + "/access2000.mdb";

// Puts literals of this source into code page 932, so that pages can be written and compared byte
// for byte with readBytes.
std::string cp932(std::string_view text) {
    return text::Cp932::table().encode(text).bytes;
}

class AccessImportCommandTest : public testing::Test {
protected:
    AccessImportCommandTest() : programFolder_(program_.path()) {}

    // Both streams are emptied first, so out_ and err_ hold the latest run only. A test with two
    // runs must check the first one's text before it starts the second.
    int command(const std::vector<std::string>& arguments) {
        out_.str("");
        err_.str("");
        return sorvane::runCommandLine(arguments, programFolder_, out_, err_);
    }

    /// Every prefix of the fixture's paths mapped into the tree.
    std::vector<std::string> importMappingAll() const {
        // The prefixes differ in form on purpose: a folder on a drive, a lower-case drive with a
        // slash, a bare drive and a network share. tree_.at() only names a path, so a test must
        // create the folders its run needs.
        return {"--import-access", kAccessFile,
                "--map",           "C:\\site=" + tree_.at("site"),
                "--map",           "c:/=" + tree_.at("c"),
                "--map",           "D:=" + tree_.at("d"),
                "--map",           "\\\\server\\share=" + tree_.at("share")};
    }

    // Must stay declared before programFolder_, which is built from its path; members are
    // initialised in order of declaration.
    TempFolder program_;
    TempFolder tree_;
    files::ProgramFolder programFolder_;
    std::ostringstream out_, err_;
};

TEST_F(AccessImportCommandTest, anImportedListRunsOverTheFolderItsPrefixWasMappedTo) {
    const std::string page = tree_.write("site/index.html", cp932("<!-- 共通メニュー開始 -->\r\n古いメニュー\r\n"
                                                                  "<!-- 共通メニュー終了 -->\r\n"));
    tree_.folder("site/news");
    tree_.write("site/parts/menu.txt", cp932("新しいメニュー\r\n"));
    ASSERT_EQ(command(importMappingAll()), sorvane::kExitDone) << err_.str();
    EXPECT_EQ(out_.str(), "imported from " + kAccessFile + ": 4 lists, 4 folders, 2 batches, 4 members\n");
    EXPECT_EQ(err_.str(), "");

    // No initializeStore call came before, so this run finds the list only if the import made the
    // store itself.
    EXPECT_EQ(command({"--run-list", "トップページ更新"}), sorvane::kExitDone) << err_.str();
    // The content box holds each line of the content file followed by a line end.
    EXPECT_EQ(readBytes(page),
              cp932("<!-- 共通メニュー開始 -->\r\n新しいメニュー\r\n\r\n<!-- 共通メニュー終了 -->\r\n"));
}

TEST_F(AccessImportCommandTest, pathsThatNoPrefixMatchesAreNamedAndTheStatusSaysSo) {
    // Only drive C is mapped. Paths elsewhere are still imported, with slashes for backslashes,
    // and the status is incomplete instead of a refusal.
    EXPECT_EQ(command({"--import-access", kAccessFile, "--map", "C:=/srv/c"}), sorvane::kExitIncomplete);
    // Each pair of backslashes in the printed path answers to one slash in the imported one: the
    // eight in the literal before "server" print as four and become "//".
    EXPECT_EQ(err_.str(), "sorvane: not mapped: the content file D:\\\\データ\\\\①.txt of list \"O'Reilly ①②\" "
                          "matches no --map prefix; imported as D:/データ/①.txt\n"
                          "sorvane: not mapped: the folder \\\\\\\\server\\\\share\\\\www\\\\ of list \"フッター\" "
                          "matches no --map prefix; imported as //server/share/www/\n");
}

TEST_F(AccessImportCommandTest, addingToTheStoreNamesTheListsItLeavesOut) {
    store::initializeStore(programFolder_);
    {
        // The block closes this Store before the command line opens the same file.
        auto opened = store::Store::open(programFolder_);
        std::get<store::Store>(opened).Execute("INSERT INTO リスト (名称,フラグ) VALUES('新しいリスト','html') ;");
    }
    auto arguments = importMappingAll();
    // Once a store exists, a plain import is refused and the message names the option that allows
    // it.
    EXPECT_EQ(command(arguments), sorvane::kExitUsage);
    EXPECT_NE(err_.str().find("--into-existing"), std::string::npos) << err_.str();
    arguments.push_back("--into-existing");
    // One of the four lists shares its name with the row inserted above, so three are imported;
    // the other counts stay as in a full import.
    EXPECT_EQ(command(arguments), sorvane::kExitIncomplete);
    EXPECT_EQ(out_.str(), "imported from " + kAccessFile + ": 3 lists, 4 folders, 2 batches, 4 members\n");
    EXPECT_EQ(err_.str(), "sorvane: left out: list \"新しいリスト\", the store has a list of that name\n");
}

TEST_F(AccessImportCommandTest, wrongArgumentsAreUsageErrorsThatMakeNothing) {
    // Each row breaks one rule: no file, no mapping after --map, no equals sign, an empty prefix,
    // a relative target, an option that an import does not take.
    const std::vector<std::vector<std::string>> wrong{
        {"--import-access"},
        {"--import-access", kAccessFile, "--map"},
        {"--import-access", kAccessFile, "--map", "C:"},
        {"--import-access", kAccessFile, "--map", "=/srv"},
        {"--import-access", kAccessFile, "--map", "C:=srv/relative"},
        {"--import-access", kAccessFile, "--wait"},
    };
    for (const auto& arguments : wrong) {
        EXPECT_EQ(command(arguments), sorvane::kExitUsage) << arguments.back();
        EXPECT_FALSE(err_.str().empty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(program_.path()));
}

TEST_F(AccessImportCommandTest, aFileThatCannotBeImportedIsNamedAndNothingIsMade) {
    const std::string text = tree_.write("lists.csv", "name,folder\r\n");
    EXPECT_EQ(command({"--import-access", text}), sorvane::kExitUsage);
    EXPECT_EQ(err_.str(), "sorvane: " + text + " is not an Access database file\n");
    // The beginning of the file is kept, so it is still recognised as an Access file and the
    // refusal speaks of damage. The fixture has to be longer than 100000 bytes for this to cut
    // anything.
    const std::string cut = tree_.write("cut.mdb", readBytes(kAccessFile).substr(0, 100000));
    EXPECT_EQ(command({"--import-access", cut}), sorvane::kExitUsage);
    EXPECT_NE(err_.str().find(cut + " is damaged"), std::string::npos) << err_.str();
    EXPECT_TRUE(std::filesystem::is_empty(program_.path()));
}

TEST_F(AccessImportCommandTest, aDamagedFileIsNamedAndTheStoreIsLeftAsItWas) {
    // The data page of the table リスト, made to declare 0x7fff rows.
    std::string bytes = readBytes(kAccessFile);
    std::string name;
    // The file holds names as UTF-16 with the low byte first: U+30C8 becomes c8 30.
    for (char16_t c : std::u16string_view(u"トップページ更新")) {
        name += static_cast<char>(c & 0xff);
        name += static_cast<char>(c >> 8);
    }
    // Rounds the offset down to the start of its 4096-byte page: 10000 / 4096 * 4096 is 8192. This
    // relies on the fixture holding the name.
    const std::size_t page = bytes.find(name) / 4096 * 4096;
    // The row count is stored low byte first, so ff 7f reads as 0x7fff.
    bytes[page + 12] = '\xff';
    bytes[page + 13] = '\x7f';
    const std::string damaged = tree_.write("damaged.mdb", bytes);
    store::initializeStore(programFolder_);
    const std::string store = readBytes(programFolder_.file(files::kStoreFileName));

    EXPECT_EQ(command({"--import-access", damaged, "--into-existing"}), sorvane::kExitUsage);
    EXPECT_EQ(out_.str(), "");
    // Only the start and the end of the message are fixed; the detail in the brackets may change
    // freely.
    EXPECT_TRUE(err_.str().starts_with("sorvane: the Access file " + damaged + " is damaged (")) << err_.str();
    EXPECT_TRUE(err_.str().ends_with("); nothing was imported\n")) << err_.str();
    EXPECT_EQ(readBytes(programFolder_.file(files::kStoreFileName)), store);
    EXPECT_EQ(readBytes(damaged), bytes);
}

TEST_F(AccessImportCommandTest, anAccessFileInThePlaceOfTheStoreIsPointedOut) {
    program_.write("data.mdb", readBytes(kAccessFile));
    // The file to import already lies in the program folder, so the command must refuse it and
    // leave its bytes alone.
    EXPECT_EQ(command({"--import-access", program_.at("data.mdb")}), sorvane::kExitUsage);
    EXPECT_NE(err_.str().find("is itself an Access file"), std::string::npos) << err_.str();
    EXPECT_EQ(readBytes(program_.at("data.mdb")), readBytes(kAccessFile));
}

} // namespace
