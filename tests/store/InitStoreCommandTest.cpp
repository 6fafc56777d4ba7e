/*
 * Runs the command that creates data.ini and data.mdb in a program folder, and checks its exit
 * code, output and error text. Success is 0, whether the store was created or already there; a
 * problem gives 2 and a message that starts with the name passed as first argument.
 */
#include "support/TempFolder.h"

#include "files/ProgramFolderLock.h"
#include "store/InitStoreCommand.h"

#include <gtest/gtest.h>

#include <sstream>

using testing_support::TempFolder;

namespace {

TEST(InitStoreCommand, saysWhatItCreated) {
    TempFolder folder;
    std::ostringstream out, err;
    EXPECT_EQ(store::runInitStoreCommand("tekmiro", files::ProgramFolder(folder.path()), out, err), 0);
    EXPECT_EQ(out.str(), "created " + folder.at("data.ini") + "\ncreated " + folder.at("data.mdb") + "\n");
    EXPECT_EQ(err.str(), "");
}

TEST(InitStoreCommand, createsTheStoreOnceAndKeepsItAfterwards) {
    TempFolder folder;
    std::ostringstream out, err;
    files::ProgramFolder programFolder(folder.path());
    EXPECT_EQ(store::runInitStoreCommand("sorvane", programFolder, out, err), 0);
    // The bytes of the first run are kept so that a second run that rebuilt the store would show,
    // even if it reported success.
    std::string bytes = testing_support::readBytes(folder.at("data.mdb"));
    EXPECT_EQ(store::runInitStoreCommand("sorvane", programFolder, out, err), 0);
    EXPECT_EQ(testing_support::readBytes(folder.at("data.mdb")), bytes);
    EXPECT_NE(out.str().find(folder.at("data.mdb") + " exists; left as it is"), std::string::npos) << out.str();
}

TEST(InitStoreCommand, aFolderHeldByAnotherOperationIsAProblemNamingTheFolder) {
    TempFolder folder;
    files::ProgramFolder programFolder(folder.path());
    // The lock lives in this variable until the test ends, so the folder is held throughout the
    // command.
    auto held = files::ProgramFolderLock::acquire(programFolder);
    ASSERT_TRUE(std::holds_alternative<files::ProgramFolderLock>(held));
    std::ostringstream out, err;
    EXPECT_EQ(store::runInitStoreCommand("tekmiro", programFolder, out, err), 2);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(err.str().rfind("tekmiro: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(folder.path()), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
    // Nothing may be created before the lock is held, not even the settings.
    EXPECT_FALSE(testing_support::exists(folder.at("data.ini")));
}

TEST(InitStoreCommand, settingsThatCannotBeReadAreAProblemOfTheProgram) {
    TempFolder folder;
    // A folder takes the place of the settings file, so the name exists but cannot be read as a
    // file.
    folder.folder("data.ini");
    std::ostringstream out, err;
    EXPECT_EQ(store::runInitStoreCommand("sorvane", files::ProgramFolder(folder.path()), out, err), 2);
    EXPECT_EQ(err.str().rfind("sorvane: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(folder.at("data.ini")), std::string::npos) << err.str();
    EXPECT_FALSE(testing_support::exists(folder.at("data.mdb")));
}

} // namespace
