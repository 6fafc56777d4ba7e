/*
 * Checks how updates and undos made through FileStepper work with the run history on disk, with no
 * window involved. A test writes numbered pages, collects them with execute, and then updates the
 * current page or takes the last update back. The store holds the limits on the history, the sink
 * gathers the messages, and the stepper remembers which updates of the session can still be
 * undone. Those updates keep their runs even beyond the limits.
 */
#include "RecordingMessageSink.h"

#include "support/HeldFolder.h"
#include "support/TempFolder.h"

#include "tekmiro/FileStepper.h"

#include "history/HistorySetting.h"
#include "history/RunHistory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

using namespace testing_support;
using tekmiro::RewriteSettings;
using Messages = std::vector<std::string>;

namespace {

class UpdateUndoTest : public testing::Test {
protected:
    // Members are built in the order of their declaration: open() reads programFolder_, and
    // stepper_ takes the store, folder and sink, so each must stand after what it uses.
    UpdateUndoTest() : programFolder_(program_.path()), store_(open()), stepper_(store_, programFolder_, sink_) {}

    store::Store open() {
        store::initializeStore(programFolder_);
        // std::get throws if opening gave something other than a store, so a broken setup fails
        // the test at once.
        return std::move(std::get<store::Store>(store::Store::open(programFolder_)));
    }

    /// `count` pages, each of its own bytes; gives their paths and contents.
    std::map<std::string, std::string> writePages(int count) {
        std::map<std::string, std::string> pages;
        for (int n = 0; n < count; ++n) {
            const std::string bytes = "<HTML>\r\npage " + std::to_string(n) + "\r\n</HTML>\r\n";
            // Counting from 100 keeps the numbers at three digits, so the map's path order is also
            // the page order: p100 to p111 for twelve pages, where p9 would sort after p10.
            pages[tree_.write("p" + std::to_string(100 + n) + ".html", bytes)] = bytes;
        }
        return pages;
    }

    void undo() {
        // undoLastUpdate takes the hold on the program folder as its argument, and the hold lasts
        // until this function ends.
        auto held = holdProgramFolder(programFolder_);
        stepper_.undoLastUpdate(held);
    }

    TempFolder program_;
    TempFolder tree_;
    files::ProgramFolder programFolder_;
    store::Store store_;
    RecordingMessageSink sink_;
    tekmiro::FileStepper stepper_;
};

TEST_F(UpdateUndoTest, theHistorySettingIsTheOneTheStoreHoldsAtEachUpdate) {
    writePages(4);
    stepper_.execute(tree_.path() + "/");
    stepper_.update(RewriteSettings::initial());
    stepper_.update(RewriteSettings::initial());
    // Both updates are taken back first, since a run that can still be undone is kept whatever the
    // setting says.
    undo();
    undo();
    // Set after the pages were collected: the next update, with nothing left to take back, keeps
    // the history to it.
    history::setRunsToKeep(store_, 1);
    stepper_.update(RewriteSettings::initial());
    EXPECT_EQ(history::RunHistory(programFolder_).runs().size(), 1u);
    undo();
    // And the room it may take on disk: less than one run's leaves that run alone.
    history::setRunsToKeep(store_, 20);
    history::setSizeToKeep(store_, 1);
    stepper_.update(RewriteSettings::initial());
    EXPECT_EQ(history::RunHistory(programFolder_).runs().size(), 1u);
}

TEST_F(UpdateUndoTest, everyUpdateOfTheSessionCanBeTakenBackHoweverFewRunsTheHistoryKeeps) {
    history::setRunsToKeep(store_, 3);
    const auto pages = writePages(12);
    stepper_.execute(tree_.path() + "/");
    for (std::size_t n = 0; n < pages.size(); ++n) {
        // The caller already holds the folder here, while other tests call update without a hold;
        // both have to work.
        auto held = holdProgramFolder(programFolder_);
        stepper_.update(RewriteSettings::initial());
    }
    // Shows that every page really changed, or the comparison after the undos would prove nothing.
    for (const auto& [path, bytes] : pages)
        ASSERT_NE(readBytes(path), bytes) << path;
    // Drops the messages of the updates, so the later take sees those of the undos alone.
    sink_.take();

    // Twelve undos with a limit of three runs: they go from p111 back to p100, which is why the
    // first page is current at the end.
    for (std::size_t n = 0; n < pages.size(); ++n) {
        ASSERT_TRUE(stepper_.canUndo());
        undo();
    }
    EXPECT_FALSE(stepper_.canUndo());
    EXPECT_EQ(sink_.take(), Messages{});
    for (const auto& [path, bytes] : pages)
        EXPECT_EQ(readBytes(path), bytes) << path;
    EXPECT_EQ(stepper_.currentFile(), pages.begin()->first);

    // Once nothing is left to take back, the next run brings the history down to the setting.
    stepper_.update(RewriteSettings::initial());
    // Nothing protects the twelve old runs any more, so this update trims the history to three.
    EXPECT_EQ(history::RunHistory(programFolder_).runs().size(), 3u);
}

TEST_F(UpdateUndoTest, anUpdateWhoseRunWasRemovedFromTheHistoryIsNamedAndLeft) {
    const auto pages = writePages(1);
    stepper_.execute(tree_.path() + "/");
    stepper_.update(RewriteSettings::initial());
    const std::string updated = readBytes(pages.begin()->first);
    sink_.take();
    // The stepper still remembers its update, but the run with the old page is gone from disk.
    std::filesystem::remove_all(history::RunHistory(programFolder_).path());

    undo();
    EXPECT_EQ(sink_.take(), Messages{"履歴に No.1 はもうありません。何も変更していません。"});
    // The lost update is dropped, so it can't block the button or be asked about again.
    EXPECT_FALSE(stepper_.canUndo());
    EXPECT_EQ(readBytes(pages.begin()->first), updated);
}

TEST_F(UpdateUndoTest, anUpdateThatWouldChangeNoByteWritesNothingAndSaysSo) {
    const auto pages = writePages(2);
    const std::string& page = pages.begin()->first;
    stepper_.execute(tree_.path() + "/");
    sink_.take();
    // The inode and times are taken before the update, to tell an untouched page from one
    // rewritten with equal bytes.
    struct stat before {};
    ASSERT_EQ(stat(page.c_str(), &before), 0);
    // Every option off: the new version of a CR LF page is the page itself.
    RewriteSettings settings = RewriteSettings::initial();
    settings.startLineOn = settings.titleOn = settings.bodyTagOn = settings.insertion1On = settings.insertion2On =
        false;
    {
        auto held = holdProgramFolder(programFolder_);
        stepper_.update(settings);
    }
    EXPECT_EQ(sink_.take(), Messages{"更新後の内容が今の内容と同じため、ファイルには書き込みませんでした：" + page});
    struct stat after {};
    ASSERT_EQ(stat(page.c_str(), &after), 0);
    // A new inode would mean the page was replaced by another file; a changed time would mean it
    // was written in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_TRUE(history::RunHistory(programFolder_).runs().empty()) << "nothing to take back";
    EXPECT_FALSE(stepper_.canUndo());
    EXPECT_EQ(stepper_.currentFile(), page) << "the page stays shown, as after any update that wrote nothing";
    // sum.html in the program folder holds the page's bytes even though the page itself was not
    // written.
    EXPECT_EQ(readBytes(program_.at("sum.html")), pages.begin()->second) << "the scratch file keeps its rule";
}

} // namespace
