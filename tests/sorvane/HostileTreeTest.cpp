/*
 * Runs a stored list, and sometimes its undo, over trees that hold links, leftovers and odd folder
 * rows or that change during the run, and checks that files outside the tree keep their bytes
 * while whatever was not updated is named on the error stream. The fixture keeps the program
 * folder and the tree apart; files outside the tree are put in the program folder. Tests that need
 * a change at an exact moment use a helper thread that holds a page's opener until the swap is
 * made, and are skipped where the system does not allow that.
 */
#include "StoredList.h"

#include "support/AccessList.h"
#include "support/TempFolder.h"

#include "sorvane/CommandLine.h"

#include "files/ProgramFolderLock.h"
#include "files/TemporaryNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <poll.h>
#include <sstream>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {

const std::string kBlock = "<!-- start -->\r\nold\r\n<!-- end -->\r\n";
const std::string kNewBlock = "<!-- start -->\r\nnew\r\n\r\n<!-- end -->\r\n";

/// A tree that someone else may write in, run over through the command line.
class HostileTreeTest : public testing::Test {
protected:
    HostileTreeTest() : program_folder_(program_.path()), content_(program_.write("content.txt", "new\r\n")) {}

    void storeList(const std::vector<std::string>& folders) { ::storeList(program_folder_, "list", folders, content_); }

    // Empties both streams first, so that a test can compare the whole of err_ with the text of
    // this one run.
    int run() {
        out_.str("");
        err_.str("");
        return sorvane::runCommandLine({"--run-list", "list"}, program_folder_, out_, err_);
    }

    // The order matters: program_folder_ and content_ are initialised from program_, so it has to
    // be declared before them.
    TempFolder program_;
    TempFolder tree_;
    files::ProgramFolder program_folder_;
    std::string content_;
    std::ostringstream out_, err_;
};

/// Does `swap` at the moment the first of `pages` is first opened: the opener is held (a
/// permission event) until it is done, so the swap always falls between the open and whatever the
/// opener does next.
class SwapOnOpen {
public:
    /// Nothing when the system gives no permission events (they need root and a kernel with them).
    static std::unique_ptr<SwapOnOpen> watch(const std::vector<std::string>& pages, std::function<bool()> swap) {
        // Permission events are given only to a group of the content class (or the pre-content
        // one); a plain notification group could not hold the opener.
        int events = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (events < 0)
            return nullptr;
        // A mark sits on the file itself, not on its path, so it stays with a page whose folder is
        // moved later.
        for (const std::string& page : pages) {
            if (fanotify_mark(events, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, page.c_str()) != 0) {
                close(events);
                return nullptr;
            }
        }
        return std::unique_ptr<SwapOnOpen>(new SwapOnOpen(events, std::move(swap)));
    }

    /// Puts a link to `target` in place of `path`.
    static bool putLink(const std::string& path, const std::string& target) {
        // The link is made beside the path and renamed over it, so the path is never missing in
        // between. This works over a file; a folder at the path would make the rename fail, which
        // is why swapMid moves the folder away first.
        std::string link = path + ".swap";
        return symlink(target.c_str(), link.c_str()) == 0 && rename(link.c_str(), path.c_str()) == 0;
    }

    // The thread is joined before the descriptor is closed, since it polls and reads that
    // descriptor until it sees stop_.
    ~SwapOnOpen() {
        stop_ = true;
        swapper_.join();
        close(events_); // lets any opener still waiting go on
    }

    // Tests must check this after the run: if no watched page was opened, or the swap failed, the
    // other expectations would prove nothing about a swap.
    bool swapped() const { return swapped_; }

private:
    SwapOnOpen(int events, std::function<bool()> swap)
        : events_(events), swapper_([this, swap = std::move(swap)] {
              while (!stop_) {
                  // The wait ends after 50 ms even without an event, so that the loop looks at
                  // stop_ again and the destructor's join can return.
                  pollfd ready{events_, POLLIN, 0};
                  if (poll(&ready, 1, 50) <= 0)
                      continue;
                  alignas(fanotify_event_metadata) char buffer[4096];
                  ssize_t got = read(events_, buffer, sizeof buffer);
                  auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
                  // A failed read gives -1, which FAN_EVENT_OK turns down, so the loop body is
                  // then not entered. One read may bring several events, and each needs its own
                  // answer.
                  for (; FAN_EVENT_OK(event, got); event = FAN_EVENT_NEXT(event, got)) {
                      // The swap comes before the answer below, while the opener still waits. It
                      // runs on the thread that gives the answers, so it must not open a watched
                      // page itself: it would wait for its own permission. A swap that fails is
                      // tried again at the next event.
                      if (!swapped_)
                          swapped_ = swap();
                      fanotify_response allow{event->fd, FAN_ALLOW};
                      (void)!write(events_, &allow, sizeof allow);
                      // Each event brings its own open descriptor for the page, which belongs to
                      // the reader and would leak here.
                      close(event->fd);
                  }
              }
          }) {}

    int events_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> swapped_{false};
    // Declared last because the thread starts as soon as this member is initialised and uses the
    // three members above at once.
    std::thread swapper_;
};

constexpr const char* kNoPermissionEvents = "needs root and permission events (fanotify) to time the swap: ";

/// A tree whose folder "site/mid" someone else swaps for a link to a root-only tree of the same
/// shape, whose files hold the same markers.
class IntermediateFolderSwap : public HostileTreeTest {
protected:
    static constexpr int kDeepPages = 12;

    // Builds site/a.html, which stays outside the swapped folder, and twelve pages p10 to p21
    // under site/mid/deep, each with a twin of the same relative name under outside. After the
    // swap, the path of a deep page therefore leads to an existing file with a fitting block, so a
    // run that followed the link would find something to change.
    void SetUp() override {
        first_ = tree_.write("site/a.html", kBlock);
        for (int n = 0; n < kDeepPages; ++n) {
            const std::string name = "mid/deep/p" + std::to_string(n + 10) + ".html";
            deep_.push_back(tree_.write("site/" + name, kBlock));
            outside_.push_back(program_.write("outside/" + name, kBlock));
        }
        // The pages get another owner than their twins, which stay with root. A write through the
        // link that also carried over the page's owner would then show in expectOutsideUntouched
        // as a uid other than 0.
        for (const std::string& page : deep_)
            ASSERT_EQ(chown(page.c_str(), 65534, 65534), 0);
        storeList({tree_.folder("site")});
    }

    // Gives true only if both steps worked. The real folder lives on as site/mid.moved, where
    // tests can still read its pages.
    bool swapMid() {
        const std::string mid = tree_.at("site/mid");
        return rename(mid.c_str(), (mid + ".moved").c_str()) == 0 &&
               SwapOnOpen::putLink(mid, program_.at("outside/mid"));
    }

    /// Every file of the root-only tree holds `bytes` still, with its owner.
    void expectOutsideUntouched(const std::string& bytes = kBlock) {
        for (const std::string& file : outside_) {
            EXPECT_EQ(readBytes(file), bytes) << file;
            struct stat status {};
            ASSERT_EQ(lstat(file.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, 0u) << file;
        }
    }

    std::string first_;
    std::vector<std::string> deep_;
    std::vector<std::string> outside_;
};

TEST_F(IntermediateFolderSwap, aRunReachesNoPageThroughAFolderSwappedForALinkWhileItRuns) {
    // Opening site/a.html sets off the swap. That page does not lie under mid, so it must still be
    // updated although the rest of the tree changes.
    auto swap = SwapOnOpen::watch({first_}, [this] { return swapMid(); });
    if (!swap)
        GTEST_SKIP() << kNoPermissionEvents << std::strerror(errno);
    EXPECT_EQ(run(), sorvane::kExitIncomplete) << err_.str();
    ASSERT_TRUE(swap->swapped());
    expectOutsideUntouched();
    EXPECT_EQ(readBytes(first_), kNewBlock);
    // The reading threads may have opened a page or two of the folder before it was swapped:
    // those were read where they were and are updated there; the others are named.
    EXPECT_NE(err_.str().find("link, not followed: " + tree_.at("site/mid/deep/")), std::string::npos) << err_.str();
}

TEST_F(IntermediateFolderSwap, anUndoPutsNothingBackThroughAFolderSwappedForALinkWhileItRuns) {
    ASSERT_EQ(run(), sorvane::kExitDone) << err_.str();
    // The root-only files hold what the run gave the pages, which is what an undo looks for.
    for (const std::string& file : outside_)
        program_.write(file.substr(program_.path().size() + 1), kNewBlock);
    // Set up only after the first run, so that the run's own opens do not set off the swap; the
    // first deep page the undo opens does.
    auto swap = SwapOnOpen::watch(deep_, [this] { return swapMid(); });
    if (!swap)
        GTEST_SKIP() << kNoPermissionEvents << std::strerror(errno);
    out_.str("");
    err_.str("");
    sorvane::runCommandLine({"--undo"}, program_folder_, out_, err_);
    ASSERT_TRUE(swap->swapped());
    // Whatever the undo had opened before the swap it puts back where the pages were found (the
    // folder, moved); nothing through the link.
    expectOutsideUntouched(kNewBlock);
    EXPECT_EQ(readBytes(first_), kBlock);
}

TEST_F(IntermediateFolderSwap, anUndoAfterAFolderWasSwappedForALinkNamesItsPagesAndLeavesTheLinkedTree) {
    ASSERT_EQ(run(), sorvane::kExitDone) << err_.str();
    // write takes a name relative to the program folder, so the folder's path and the slash after
    // it are cut off, leaving for example outside/mid/deep/p10.html.
    for (const std::string& file : outside_)
        program_.write(file.substr(program_.path().size() + 1), kNewBlock);
    // Here the swap is complete before the undo starts, so no deep page can have been opened in
    // time and all twelve must be named.
    ASSERT_TRUE(swapMid());
    out_.str("");
    err_.str("");
    EXPECT_EQ(sorvane::runCommandLine({"--undo"}, program_folder_, out_, err_), sorvane::kExitIncomplete);
    expectOutsideUntouched(kNewBlock);
    for (const std::string& page : deep_)
        EXPECT_NE(err_.str().find(page), std::string::npos) << err_.str();
    // The undo does not search for the moved folder: its pages keep what the run gave them, while
    // a.html is put back.
    EXPECT_EQ(readBytes(tree_.at("site/mid.moved/deep/p10.html")), kNewBlock);
    EXPECT_EQ(readBytes(first_), kBlock);
}

TEST_F(HostileTreeTest, aPageSwappedForALinkWhileItIsReadIsNamedAndTheLinkedFileNeverChanges) {
    const std::string secret = "root:secret\n";
    std::string outside = program_.write("outside/shadow", secret);
    storeList({tree_.folder("site")});
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string page = tree_.write("site/a.html", "<P>" + std::to_string(attempt) + "</P>\r\n" + kBlock);
        tree_.write("site/z.html", kBlock); // the last file goes another way
        // The run gets a descriptor for the real page, but by the time it goes on, the path is a
        // link to the outside file. Writing by path would then hit that file.
        auto swap = SwapOnOpen::watch({page}, [&] { return SwapOnOpen::putLink(page, outside); });
        if (!swap)
            GTEST_SKIP() << kNoPermissionEvents << std::strerror(errno);
        EXPECT_EQ(run(), sorvane::kExitIncomplete) << err_.str();
        ASSERT_TRUE(swap->swapped());
        EXPECT_EQ(readBytes(outside), secret) << "attempt " << attempt;
        EXPECT_NE(err_.str().find("not updated, cannot replace " + page + ": it was replaced by another file"),
                  std::string::npos)
            << err_.str();
        EXPECT_EQ(readBytes(tree_.at("site/z.html")), kNewBlock);
        // This removes the link, not the file it points to. Left in place, it would lead the next
        // attempt's write into the outside file.
        std::filesystem::remove(page);
        if (HasFailure())
            FAIL() << "attempt " << attempt;
    }
}

TEST_F(HostileTreeTest, aLinkToAFileIsPassedOverAndNamed) {
    std::string outside = program_.write("outside/page.html", kBlock);
    std::string page = tree_.write("site/page.html", kBlock);
    std::string link = tree_.at("site/link.html");
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    storeList({tree_.folder("site")});
    EXPECT_EQ(run(), sorvane::kExitIncomplete);
    // The link alone makes the run incomplete: the ordinary page is updated, and the link is
    // counted as the one that is named.
    EXPECT_EQ(err_.str(), "not updated, link, not followed: " + link +
                              "\n1 page updated, 0 already up to date or without a block, 1 named (not updated)\n");
    EXPECT_EQ(readBytes(outside), kBlock);
    EXPECT_EQ(readBytes(page), kNewBlock);
}

TEST_F(HostileTreeTest, temporaryFilesAreNeverTakenForPagesAndOnlyThisFoldersLeftoversAreRemoved) {
    files::TemporaryNames mine(program_folder_);
    // Same kind of name, made for another program folder: its run might still be using the file,
    // so it must be neither removed nor changed.
    files::TemporaryNames another(files::ProgramFolder("/opt/another/install"));
    std::string myLeftover = tree_.write("site/" + mine.next(), kBlock);
    std::string notMine = tree_.write("site/" + another.next(), kBlock);
    std::string page = tree_.write("site/page.html", kBlock);
    ::storeList(program_folder_, "list", {tree_.folder("site")}, content_);
    {
        // The inner block closes the store again before run() opens it.
        auto opened = store::Store::open(program_folder_);
        std::get<store::Store>(opened).Execute("UPDATE リスト SET フラグ = '*' ;");
    }
    // Neither the removed leftover nor the one left alone makes the run incomplete.
    EXPECT_EQ(run(), sorvane::kExitDone) << err_.str();
    EXPECT_FALSE(exists(myLeftover));
    EXPECT_EQ(readBytes(notMine), kBlock);
    EXPECT_EQ(readBytes(page), kNewBlock);
}

TEST_F(HostileTreeTest, aFolderRowWithoutItsSlashIsTheFolderAndARelativeRowIsNamed) {
    std::string inside = tree_.write("tree/page.html", kBlock);
    std::string neighbour = tree_.write("treepage.html", kBlock); // what "tree" + "page.html" would name
    storeList({tree_.at("tree"), "relative/site/"});
    EXPECT_EQ(run(), sorvane::kExitIncomplete);
    // The refused row is not a page, so the count of named pages stays 0; the exit status still
    // tells that something was left out.
    EXPECT_EQ(err_.str(), "folder row not used, it is not a full path (it must begin with \"/\"): relative/site/\n"
                          "1 page updated, 0 already up to date or without a block, 0 named (not updated)\n");
    EXPECT_EQ(readBytes(inside), kNewBlock);
    EXPECT_EQ(readBytes(neighbour), kBlock);
}

TEST_F(HostileTreeTest, aCopyScratchFileThatCannotBeWrittenIsNamedWithTheProgramFolder) {
    // A folder in the file's place makes the open fail even for root, whom permission bits would
    // not stop.
    std::filesystem::create_directory(program_.at("dum.dat")); // nothing can be written there
    std::string page = tree_.write("site/page.html", kBlock);
    storeList({tree_.folder("site")});
    EXPECT_EQ(run(), sorvane::kExitIncomplete);
    EXPECT_EQ(err_.str(), "not updated, " + page + ": cannot write the scratch file " + program_.at("dum.dat") +
                              " in the program folder " + program_.path() +
                              ": Is a directory\nno page updated: 0 already up to date or without a block, 1 named "
                              "(not updated)\n");
    EXPECT_EQ(readBytes(page), kBlock);
}

TEST_F(HostileTreeTest, aPagesAccessListAndUserAttributesSurviveARun) {
    std::string page = tree_.write("site/page.html", kBlock);
    std::string last = tree_.write("site/z.html", kBlock); // the last file goes another way
    for (const std::string& file : {page, last}) {
        chmod(file.c_str(), 0660);
        if (setxattr(file.c_str(), "system.posix_acl_access", kAccessListWithNobody.data(),
                     kAccessListWithNobody.size(), 0) != 0 ||
            setxattr(file.c_str(), "user.origin", "cms", 3, 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no access control lists or user attributes";
    }
    storeList({tree_.folder("site")});
    EXPECT_EQ(run(), sorvane::kExitDone) << err_.str();
    for (const std::string& file : {page, last}) {
        EXPECT_EQ(readBytes(file), kNewBlock);
        char value[128];
        // An attribute that is missing or larger than the buffer gives -1; the size is then taken
        // as 0, so the comparison fails instead of reading past the buffer.
        ssize_t size = getxattr(file.c_str(), "system.posix_acl_access", value, sizeof value);
        EXPECT_EQ(std::string_view(value, size > 0 ? static_cast<std::size_t>(size) : 0), kAccessListWithNobody)
            << file;
        size = getxattr(file.c_str(), "user.origin", value, sizeof value);
        EXPECT_EQ(std::string_view(value, size > 0 ? static_cast<std::size_t>(size) : 0), "cms") << file;
    }
}

TEST_F(HostileTreeTest, aRunWhileAnotherHoldsTheProgramFolderIsRefusedOrWaits) {
    std::string page = tree_.write("site/page.html", kBlock);
    storeList({tree_.folder("site")});
    // The test holds the lock in the same process that calls run(), so the lock has to refuse a
    // second taker within one process too.
    auto other = files::ProgramFolderLock::acquire(program_folder_);
    ASSERT_TRUE(std::holds_alternative<files::ProgramFolderLock>(other));
    EXPECT_EQ(run(), sorvane::kExitUsage);
    EXPECT_EQ(err_.str(), "sorvane: another run or update of the program folder " + program_.path() +
                              " is going on; nothing was done (add --wait to wait for it)\n");
    EXPECT_EQ(readBytes(page), kBlock);

    // Assigning a refusal destroys the lock held in the variant, which frees the program folder
    // while the call below is waiting.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other = files::LockRefusal{};
    });
    // Called directly because run() passes no --wait. It can only finish once the thread has let
    // go of the lock.
    EXPECT_EQ(sorvane::runCommandLine({"--run-list", "list", "--wait"}, program_folder_, out_, err_),
              sorvane::kExitDone);
    release.join();
    EXPECT_EQ(readBytes(page), kNewBlock);
}

} // namespace
