/*
 * Drives a FileStepper over real pages in temporary folders and checks which file is current, what
 * is displayed, which messages are sent and what is left on disk. A test writes pages, calls
 * execute() to collect them, then moves through the list with skip(), back() or update(). Messages
 * gather in the sink until take() hands them over and empties it, so many tests call take() just
 * before the step they look at. The fixture keeps the program folder, with its store and scratch
 * files, apart from the tree of pages; the last test builds its own setup with the first inside
 * the second.
 */
#include "RecordingMessageSink.h"

#include "support/AsUser.h"
#include "support/TempFolder.h"

#include "tekmiro/FileStepper.h"
#include "tekmiro/RootFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;
using tekmiro::RewriteSettings;
using tekmiro::SteppingState;
using Messages = std::vector<std::string>;

namespace {

// The stepper's fixed messages, compared as whole strings. kCollected is sent even when a
// collection finds no page, and kNoFiles then follows it. kFinished is sent at both ends of the
// list, by back() as well as by skip().
const std::string kCollected = "ファイル収集完了！！";
const std::string kNoFiles = "更新対象ファイルがありません";
const std::string kFinished = "更新終了！！";

class FileStepperTest : public testing::Test {
protected:
    FileStepperTest() : program_folder_(program_.path()), store_(open()), stepper_(store_, program_folder_, sink_) {}

    // Runs while the fixture is being constructed, so it may use only members declared before
    // store_. The store has to be initialized before it is opened. If opening gives the other
    // alternative, std::get throws and the test fails before its body starts.
    store::Store open() {
        store::initializeStore(program_folder_);
        return std::move(std::get<store::Store>(store::Store::open(program_folder_)));
    }

    // Ends in a slash, as the root passed to execute() does throughout these tests, so a subfolder
    // can be appended directly, as in root() + "shown/".
    std::string root() const { return tree_.path() + "/"; }

    /// Writes one file per name, each holding its own name as its one line.
    void writeFiles(std::initializer_list<const char*> names) const {
        for (const char* name : names)
            tree_.write(name, std::string(name) + "\r\n");
    }

    /// The shown path without the tree's own path.
    std::string shown() const { return stepper_.shownPath().substr(tree_.path().size()); }

    /// Everything a window would show: the shown file, the preview and the state.
    struct Display {
        std::string path, preview;
        SteppingState state;
        bool operator==(const Display&) const = default;
    };
    Display display() const { return {stepper_.shownPath(), stepper_.preview(), stepper_.state()}; }

    // Members are initialized in this order, whatever the constructor's list says: program_folder_
    // needs the path of program_, open() needs program_folder_, and stepper_ takes the store, the
    // folder and the sink. Destruction runs the other way, so the stepper and the store are gone
    // before the temporary folders are.
    TempFolder program_;
    TempFolder tree_;
    files::ProgramFolder program_folder_;
    store::Store store_;
    RecordingMessageSink sink_;
    tekmiro::FileStepper stepper_;
};

// The stepper reads its list from the same store that the test queries here. Its position must
// therefore not depend on the recordset opened last: each foreign query comes right before a step,
// and that step must still land on the neighbouring page.
TEST_F(FileStepperTest, stepsOnThoughTheStoreIsQueriedBetweenTheSteps) {
    writeFiles({"a.html", "b.html", "c.html"});
    stepper_.execute(root());
    store_.OpenRecordset("SELECT 名称 FROM リスト ;");
    stepper_.skip();
    EXPECT_EQ(shown(), "/b.html");
    store_.OpenRecordset("SELECT 名称 FROM データ WHERE 名称 LIKE '%c.html' ;");
    stepper_.back();
    EXPECT_EQ(shown(), "/a.html");
    stepper_.back();
    EXPECT_EQ(stepper_.state(), SteppingState::BeforeStart);
    // BeforeStart is a position of its own ahead of the first file, so three skips are needed to
    // reach the third page: a.html, b.html, c.html.
    stepper_.skip();
    stepper_.skip();
    stepper_.skip();
    EXPECT_EQ(shown(), "/c.html");
}

TEST_F(FileStepperTest, offersFilesAtEveryDepthInTheOrderTheyWereCollected) {
    // The names are given out of order, so the expected list cannot come from the order of
    // creation. The last two are not collected: "skip.htm" lacks the final letter, and "SKIP.HTML"
    // shows that the ending is matched by case. That leaves five pages.
    writeFiles({"b.html", "a.html", "x/top.html", "x/y/deep.html", "w/mid.html", "skip.htm", "SKIP.HTML"});
    stepper_.execute(root());
    EXPECT_EQ(sink_.take(), Messages{kCollected});
    EXPECT_EQ(stepper_.pagesCollected(), 5u);
    std::vector<std::string> offered{shown()};
    // Each page holds its own name, so the preview also proves which file was read. A preview line
    // is the number, a colon, an ideographic space (U+3000) and the text.
    EXPECT_EQ(stepper_.preview(), "1:\u3000a.html\n");
    // execute() already shows the first of the five pages, so four skips reach the last one
    // without running past it.
    for (int i = 0; i < 4; ++i) {
        stepper_.skip();
        offered.push_back(shown());
    }
    EXPECT_EQ(offered,
              (std::vector<std::string>{"/a.html", "/b.html", "/w/mid.html", "/x/top.html", "/x/y/deep.html"}));
    EXPECT_EQ(stepper_.preview(), "1:\u3000x/y/deep.html\n");
    EXPECT_EQ(stepper_.currentFile(), tree_.at("x/y/deep.html"));
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(FileStepperTest, skipAtTheLastFileFinishesAndStaysUntilBack) {
    writeFiles({"1.html", "2.html"});
    stepper_.execute(root());
    stepper_.skip();
    auto last = display();
    sink_.take();
    // The second round starts from PastEnd and must give the same result as the first. It shows
    // that repeated skips do not count up, which is why the single back() below is enough to
    // return to 2.html.
    for (int i = 0; i < 2; ++i) {
        stepper_.skip();
        EXPECT_EQ(sink_.take(), Messages{kFinished});
        EXPECT_EQ(stepper_.state(), SteppingState::PastEnd);
        // currentFile() and shownPath() part ways here: no file is current past the end, yet the
        // path and preview of the last one stay on display.
        EXPECT_EQ(stepper_.currentFile(), std::nullopt);
        EXPECT_EQ(stepper_.shownPath(), last.path);
        EXPECT_EQ(stepper_.preview(), last.preview);
    }
    stepper_.back();
    EXPECT_EQ(display(), last);
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(FileStepperTest, backAtTheFirstFileFinishesAndStaysUntilSkip) {
    writeFiles({"1.html", "2.html"});
    stepper_.execute(root());
    auto first = display();
    sink_.take();
    // Mirrors the test above at the other end: however often back() is called at the first file,
    // one skip() brings that file back.
    for (int i = 0; i < 2; ++i) {
        stepper_.back();
        EXPECT_EQ(sink_.take(), Messages{kFinished});
        EXPECT_EQ(stepper_.state(), SteppingState::BeforeStart);
        EXPECT_EQ(stepper_.shownPath(), first.path);
    }
    stepper_.skip();
    EXPECT_EQ(display(), first);
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(FileStepperTest, executeWhileSteppingStartsAgainAtTheFirstFile) {
    writeFiles({"b.html", "c.html"});
    stepper_.execute(root());
    stepper_.skip();
    writeFiles({"a.html"});
    stepper_.execute(root());
    EXPECT_EQ(shown(), "/a.html");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(sink_.take(), (Messages{kCollected, kCollected}));
    // The first collection stored two rows and the second finds three files. A count of 3 rather
    // than 5 shows that a new collection replaces the old rows instead of adding to them.
    EXPECT_EQ(store_.OpenRecordset("SELECT 名称 FROM データ ;").RecordCount(), 3);
}

TEST_F(FileStepperTest, updateRewritesEachFileInTurnAndFinishesAfterTheLast) {
    writeFiles({"1.html", "2.html", "3.html"});
    auto settings = RewriteSettings::initial();
    settings.titleOn = settings.bodyTagOn = settings.insertion1On = settings.insertion2On = false;
    // Only the second insertion is left on, so the one change to expect is block2. With "*" as its
    // line the block goes after the last line: "1.html" becomes "1.html", "end".
    settings.insertion2On = true;
    settings.insertion2Line = "*";
    settings.block2 = "end";
    stepper_.execute(root());
    sink_.take();
    for (const char* name : {"1.html", "2.html", "3.html"}) {
        EXPECT_EQ(stepper_.currentFile(), tree_.at(name));
        stepper_.update(settings);
    }
    // Three updates give one message, because only the update of the last file runs into the end
    // of the list.
    EXPECT_EQ(sink_.take(), Messages{kFinished});
    for (const char* name : {"1.html", "2.html", "3.html"})
        EXPECT_EQ(readBytes(tree_.at(name)), std::string(name) + "\r\nend\r\n");
    // Nothing shows the last file again, so its old content stays on display.
    EXPECT_EQ(stepper_.shownPath(), tree_.at("3.html"));
    EXPECT_EQ(stepper_.preview(), "1:\u30003.html\n");
    EXPECT_EQ(stepper_.state(), SteppingState::PastEnd);

    // With no current file, update() only reports the end again. Had it rewritten the displayed
    // file, 3.html would now hold a second "end" line.
    stepper_.update(settings);
    EXPECT_EQ(sink_.take(), Messages{kFinished});
    EXPECT_EQ(readBytes(tree_.at("3.html")), "3.html\r\nend\r\n");
}

TEST_F(FileStepperTest, updateShowsTheNextFile) {
    writeFiles({"1.html", "2.html"});
    stepper_.execute(root());
    stepper_.update(RewriteSettings::initial());
    EXPECT_EQ(stepper_.currentFile(), tree_.at("2.html"));
    EXPECT_EQ(stepper_.preview(), "1:\u30002.html\n");
    stepper_.back();
    EXPECT_EQ(stepper_.preview(), "1:\u3000<TITLE>タイトル</TITLE>\n2:\u3000" + std::string(tekmiro::kInitialBodyTag) +
                                      "\n3:\u3000<!-- fixed contents start -->\n4:\u3000<!-- fixed contents end -->\n"
                                      "5:\u30001.html\n");
}

TEST_F(FileStepperTest, aTreeWithoutHtmlFilesKeepsTheDisplay) {
    // None of the three files under "other" ends in exactly ".html": one has a shorter ending, one
    // is in capitals and one goes on with ".bak". A page under "shown" is displayed first, so
    // there is something to keep.
    writeFiles({"shown/a.html", "other/a.htm", "other/b.HTML", "other/sub/c.html.bak"});
    stepper_.execute(root() + "shown/");
    auto before = display();
    sink_.take();
    stepper_.execute(root() + "other/");
    EXPECT_EQ(sink_.take(), (Messages{kCollected, kNoFiles}));
    EXPECT_EQ(stepper_.shownPath(), before.path);
    EXPECT_EQ(stepper_.preview(), before.preview);
    EXPECT_EQ(stepper_.state(), SteppingState::EmptyList);
}

// One step to try without a file list. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct NoFileCase {
    std::string name;
    std::function<void(tekmiro::FileStepper&)> act;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const NoFileCase& c, std::ostream* os) {
    *os << c.name;
}

class WithoutAFileList : public FileStepperTest, public testing::WithParamInterface<NoFileCase> {};

TEST_P(WithoutAFileList, stepsAreRefusedAndTouchNothing) {
    writeFiles({"a.htm"});
    // The order matters, since both rounds use the same stepper: NoList can be checked only before
    // the first execute(), which turns the state into EmptyList for good here.
    for (bool collected : {false, true}) {
        SCOPED_TRACE(collected ? "after an empty collection" : "before any collection");
        if (collected) {
            stepper_.execute(root());
            EXPECT_EQ(sink_.take(), (Messages{kCollected, kNoFiles}));
        }
        GetParam().act(stepper_);
        EXPECT_EQ(sink_.take(), Messages{kNoFiles});
        EXPECT_EQ(stepper_.state(), collected ? SteppingState::EmptyList : SteppingState::NoList);
        EXPECT_EQ(stepper_.shownPath(), "");
        // Neither a block file nor a new version exists, so update() has refused before writing
        // its scratch files.
        EXPECT_FALSE(exists(program_.at("dam1.dat")));
        EXPECT_FALSE(exists(program_.at("sum.html")));
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, WithoutAFileList,
                         testing::Values(NoFileCase{"skip", [](auto& stepper) { stepper.skip(); }},
                                         NoFileCase{"back", [](auto& stepper) { stepper.back(); }},
                                         NoFileCase{"update",
                                                    [](auto& stepper) { stepper.update(RewriteSettings::initial()); }}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FileStepperTest, updateBeforeTheStartWritesNothing) {
    writeFiles({"1.html"});
    stepper_.execute(root());
    stepper_.back();
    sink_.take();
    // 1.html is still on display at this point but no longer current. update() must go by the
    // current file, or it would rewrite the displayed one.
    stepper_.update(RewriteSettings::initial());
    EXPECT_EQ(sink_.take(), Messages{kFinished});
    EXPECT_EQ(stepper_.state(), SteppingState::BeforeStart);
    EXPECT_EQ(readBytes(tree_.at("1.html")), "1.html\r\n");
    EXPECT_FALSE(exists(program_.at("sum.html")));
}

TEST_F(FileStepperTest, aRefusedUpdateKeepsTheFileAndItStaysCurrent) {
    writeFiles({"1.html", "2.html"});
    stepper_.execute(root());
    auto before = display();
    sink_.take();
    auto settings = RewriteSettings::initial();
    // 40000 lies above 32767, the top of the range named in the message. The update is refused as
    // a whole: nothing is written and the stepper does not move on.
    settings.startLine = "40000";
    stepper_.update(settings);
    EXPECT_EQ(sink_.take(), Messages{"更新開始行には -32768 から 32767 までの数を入力してください"});
    EXPECT_EQ(display(), before);
    EXPECT_EQ(readBytes(tree_.at("1.html")), "1.html\r\n");
}

TEST_F(FileStepperTest, aFileGoneAfterCollectingIsNamedAndStaysCurrent) {
    writeFiles({"1.html", "2.html", "3.html"});
    stepper_.execute(root());
    // Two neighbouring files are removed so that both ways of meeting a missing file are covered:
    // update() on the current one and skip() onto the next.
    std::filesystem::remove(tree_.at("1.html"));
    std::filesystem::remove(tree_.at("2.html"));
    sink_.take();
    stepper_.update(RewriteSettings::initial());
    EXPECT_EQ(sink_.take(), Messages{"ファイルを読み込めません：" + tree_.at("1.html") + "（見つかりません）"});
    EXPECT_EQ(stepper_.currentFile(), tree_.at("1.html"));
    EXPECT_FALSE(exists(tree_.at("1.html")));

    // Skipping does not jump over a missing file. It becomes the shown one with an empty preview
    // and a message, and the next skip() goes on to 3.html as usual.
    stepper_.skip();
    EXPECT_EQ(sink_.take(), Messages{"ファイルを読み込めません：" + tree_.at("2.html") + "（見つかりません）"});
    EXPECT_EQ(stepper_.shownPath(), tree_.at("2.html"));
    EXPECT_EQ(stepper_.preview(), "");
    stepper_.skip();
    EXPECT_EQ(stepper_.preview(), "1:\u30003.html\n");
}

TEST_F(FileStepperTest, aLinkAmongThePagesIsPassedOverAndCountedAndNothingOfItsFileShown) {
    TempFolder outside;
    const std::string secret = outside.write("secret.html", "not a page of this root\r\n");
    writeFiles({"page.html"});
    // The link's name ends in ".html" and its target is readable, so only its being a link keeps
    // it out of the list. It is counted in linksPassedOver() and gets no row in the store.
    ASSERT_EQ(symlink(secret.c_str(), tree_.at("link.html").c_str()), 0);
    stepper_.execute(root());
    EXPECT_EQ(sink_.take(), Messages{kCollected});
    EXPECT_EQ(stepper_.linksPassedOver(), 1u);
    EXPECT_EQ(stepper_.currentFile(), tree_.at("page.html"));
    EXPECT_EQ(stepper_.preview(), "1:\u3000page.html\n");
    stepper_.update(RewriteSettings::initial());
    EXPECT_EQ(sink_.take(), Messages{kFinished});
    EXPECT_EQ(readBytes(secret), "not a page of this root\r\n");
    auto& rows = store_.OpenRecordset("SELECT 名称 FROM データ ;");
    ASSERT_EQ(rows.RecordCount(), 1);
    EXPECT_EQ(rows.text(0), tree_.at("page.html"));

    // A page made a link after it was collected is not followed either.
    std::filesystem::remove(tree_.at("link.html"));
    stepper_.execute(root());
    EXPECT_EQ(stepper_.linksPassedOver(), 0u);
    std::filesystem::remove(tree_.at("page.html"));
    ASSERT_EQ(symlink(secret.c_str(), tree_.at("page.html").c_str()), 0);
    sink_.take();
    // execute() displayed the page while it was still a regular file. Stepping off the list and on
    // again makes the stepper open the path anew, and this time it meets the link.
    stepper_.back();
    stepper_.skip();
    EXPECT_EQ(sink_.take(), (Messages{kFinished, "ファイルを読み込めません：" + tree_.at("page.html") +
                                                     "（シンボリックリンクのため、たどりません）"}));
    EXPECT_EQ(stepper_.preview(), "");
}

// Here the link replaces a folder in the middle of the path, while the last part is still a
// regular file. The other tree has the same "sub/page.html", so a check of the last part alone
// would find a page and rewrite it.
TEST_F(FileStepperTest, aFolderSwappedForALinkAfterTheCollectionLeadsNoUpdateOutsideTheRoot) {
    TempFolder outside;
    const std::string secret = outside.write("a/sub/page.html", "not a page of this root\r\n");
    writeFiles({"a/sub/page.html"});
    stepper_.execute(root());
    sink_.take();
    // Someone renames the folder on the way and puts a link to another tree in its place.
    ASSERT_EQ(rename(tree_.at("a").c_str(), tree_.at("a.old").c_str()), 0);
    ASSERT_EQ(symlink(outside.at("a").c_str(), tree_.at("a").c_str()), 0);
    stepper_.back();
    stepper_.skip();
    EXPECT_EQ(stepper_.preview(), "");
    sink_.take();
    // The refused preview does not stand in for a check of its own: update() looks at the path
    // again and reports the link itself.
    stepper_.update(RewriteSettings::initial());
    EXPECT_EQ(readBytes(secret), "not a page of this root\r\n");
    EXPECT_EQ(sink_.take(), (Messages{"ファイルを読み込めません：" + tree_.at("a/sub/page.html") +
                                      "（シンボリックリンクのため、たどりません）"}));
}

TEST_F(FileStepperTest, aTargetThatCannotBeReplacedIsNamedAndStaysCurrent) {
    // Permission bits do not hold root back, so the read-only mode matters only to an ordinary
    // user, and only root can switch to one.
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    writeFiles({"1.html", "2.html"});
    std::string readOnly = tree_.at("1.html");
    giveToNobody(program_.path());
    giveToNobody(tree_.path());
    chmod(readOnly.c_str(), 0444);
    // The store, sink and stepper are made inside the call, so their file work runs as the
    // ordinary user. The outcome comes back as a number, 0 when both the messages and the current
    // file are as expected.
    int result = runAsNobody([&] {
        auto opened = store::Store::open(program_folder_);
        auto& store = std::get<store::Store>(opened);
        RecordingMessageSink sink;
        tekmiro::FileStepper stepper(store, program_folder_, sink);
        stepper.execute(root());
        stepper.update(RewriteSettings::initial());
        Messages expected{kCollected, "ファイルを更新できません：" + readOnly + "（アクセスが許可されていません）"};
        return sink.messages == expected && stepper.currentFile() == readOnly ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readBytes(readOnly), "1.html\r\n");
}

TEST_F(FileStepperTest, executeWithoutARootFolderAsksForOneAndChangesNothing) {
    writeFiles({"1.html"});
    stepper_.execute(root());
    auto before = display();
    sink_.take();
    // An empty root is refused before collecting: kCollected is not sent, and the earlier list,
    // position and display stay as they were.
    stepper_.execute("");
    EXPECT_EQ(
        sink_.take(),
        Messages{
            "フォルダを指定してください\n「>」ボタンで、ページのあるフォルダを選んでから「実行」を押してください"});
    EXPECT_EQ(display(), before);
}

TEST_F(FileStepperTest, aRootFolderThatCannotBeReadIsNamed) {
    std::string missing = root() + "missing/";
    stepper_.execute(missing);
    // An unreadable root does not stop the collection. Its message comes between the usual two,
    // and the result counts as an empty list.
    EXPECT_EQ(sink_.take(), (Messages{kCollected, "次のフォルダを読み込めませんでした：\n" + missing, kNoFiles}));
    EXPECT_EQ(stepper_.state(), SteppingState::EmptyList);
}

TEST_F(FileStepperTest, scratchFilesLieInTheProgramFolder) {
    EXPECT_EQ(stepper_.scratchFiles().block1, program_.at("dam1.dat"));
    EXPECT_EQ(stepper_.scratchFiles().block2, program_.at("dam2.dat"));
    // The new version's name ends in ".html" like a page, so a collection could pick it up if the
    // program folder lay inside the tree. The last test covers that.
    EXPECT_EQ(stepper_.scratchFiles().newVersion, program_.at("sum.html"));
}

TEST(RootFolderCaption, appendsOneSlashWhateverThePathEndsWith) {
    EXPECT_EQ(tekmiro::rootFolderCaption("/srv/web"), "/srv/web/");
    EXPECT_EQ(tekmiro::rootFolderCaption("/"), "//");
}

} // namespace

// The scratch file is left out by its own path and not by its folder: "tools/sum.html" is missing
// from the offered files, while "tools/notes.html" beside it is offered like other pages.
TEST(FileStepperInItsOwnTree, passesOverItsOwnScratchFiles) {
    // The program folder lies in the tree it steps through, as when a site keeps its tools.
    TempFolder tree;
    files::ProgramFolder programFolder(tree.folder("tools"));
    store::initializeStore(programFolder);
    auto opened = store::Store::open(programFolder);
    auto& store = std::get<store::Store>(opened);
    tree.write("page.html", "<HTML>\r\n</HTML>\r\n");
    tree.write("tools/sum.html", "left by the last update\r\n");
    tree.write("tools/notes.html", "a page of its own\r\n");
    RecordingMessageSink sink;
    tekmiro::FileStepper stepper(store, programFolder, sink);
    stepper.execute(tree.path() + "/");
    std::vector<std::string> offered{*stepper.currentFile()};
    // currentFile() becomes empty past the last file, which ends the loop.
    for (stepper.skip(); stepper.currentFile(); stepper.skip())
        offered.push_back(*stepper.currentFile());
    EXPECT_EQ(offered, (std::vector<std::string>{tree.at("page.html"), tree.at("tools/notes.html")}));
}
