/*
 * Runs lists and batches whose names hold quotes, SQL text, wildcards, a line break, option words
 * or bytes that are not UTF-8, and checks that a name is only ever data. The fixture stores a
 * list, a batch and a folder under each name. The first test sets all pages back to the old text,
 * runs one name and expects a change in that name's page alone; the second asks for a name that
 * was not stored and checks how the error shows it.
 */
#include "StoredList.h"

#include "support/TempFolder.h"

#include "sorvane/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testing_support;

namespace {

const std::string kOldPage = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";
// The content is "new" and CR LF; one more CR LF follows it before the end marker, hence the blank
// line.
const std::string kNewPage = "<!-- start -->\r\nnew\r\n\r\n<!-- end -->\r\n";

// Each is a list name, a batch name, a folder name and (with ".html") a file name at once.
const std::vector<std::string> kNames = {
    "o'neil's \"quoted\" list", "x'); DROP TABLE リスト; --", "100% _of_ it", "two\nlines", "-n", "--help",
    "한국어 🙂 ¥",
    "\x93\xfa\x96\x7b", // 日本 in code page 932: bytes that are not UTF-8
};

class HostileNamesTest : public testing::Test {
protected:
    HostileNamesTest() : program_folder_(program_.path()) {
        std::string content = program_.write("content.txt", "new\r\n");
        for (const std::string& name : kNames) {
            ::storeList(program_folder_, name, {tree_.folder(name)}, content);
            auto opened = store::Store::open(program_folder_);
            auto& store = std::get<store::Store>(opened);
            // The batch gets the list of the same name as its member, so both options must update
            // the same page.
            store.Execute("INSERT INTO 一括 (名称,フラグ) VALUES(?,'html') ;", {name});
            store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES(?,?) ;", {name, name});
        }
    }

    std::string page(const std::string& name) const { return tree_.at(name + "/" + name + ".html"); }

    int command(const std::vector<std::string>& arguments) {
        err_.str("");
        std::ostringstream out;
        return sorvane::runCommandLine(arguments, program_folder_, out, err_);
    }

    TempFolder program_;
    TempFolder tree_;
    files::ProgramFolder program_folder_;
    std::ostringstream err_;
};

TEST_F(HostileNamesTest, goThroughTheStoreAndTheCommandLineAsPlainData) {
    for (const std::string& name : kNames) {
        for (const char* option : {"--run-list", "--run-batch"}) {
            // Without this reset, a page updated by an earlier command would hide a command that
            // changed the wrong page or none.
            for (const std::string& other : kNames)
                tree_.write(other + "/" + other + ".html", kOldPage);
            EXPECT_EQ(command({option, name}), sorvane::kExitDone) << option << " " << name << "\n" << err_.str();
            for (const std::string& other : kNames)
                EXPECT_EQ(readBytes(page(other)), other == name ? kNewPage : kOldPage) << option << " " << name;
        }
    }
    auto opened = store::Store::open(program_folder_);
    auto& store = std::get<store::Store>(opened);
    for (const std::string& name : kNames) {
        for (const char* table : {"リスト", "フォルダ", "一括", "組"}) {
            // A placeholder can stand for a value but not for a table, so the table name is joined
            // in from the fixed list above.
            auto& rows =
                store.OpenRecordset(std::string("SELECT COUNT(*) FROM ") + table + " WHERE 名称 = ? ;", {name});
            EXPECT_EQ(rows.text(0), "1") << table << " " << name;
        }
    }
}

TEST_F(HostileNamesTest, aNameThatIsNotStoredIsNamedBackEscaped) {
    const std::string unknown = "'; DELETE FROM リスト; --\n%\x1b[2J";
    // The line feed and the escape byte come back as the visible text \n and \x1b; the quote and
    // the percent sign stay as they are.
    const std::string shown = "\"'; DELETE FROM リスト; --\\n%\\x1b[2J\"";
    EXPECT_EQ(command({"--run-list", unknown}), sorvane::kExitUsage);
    EXPECT_NE(err_.str().find(shown), std::string::npos) << err_.str();
    EXPECT_EQ(command({"--run-batch", unknown}), sorvane::kExitUsage);
    EXPECT_NE(err_.str().find(shown), std::string::npos) << err_.str();
    auto opened = store::Store::open(program_folder_);
    EXPECT_EQ(std::get<store::Store>(opened).OpenRecordset("SELECT COUNT(*) FROM リスト ;").text(0),
              std::to_string(kNames.size()));
}

} // namespace
