/*
 * Checks from a trace of the real program that every new content was synced before it was renamed
 * into place, and that the renames were synced before the program ended. The test stores a list
 * over a tree of pages, runs the program under strace, and compares the pages with what they
 * should be. SyncTrace then turns the trace file into renames and syncs, using the line numbers of
 * the trace as its clock, and answers both questions from them. Where strace cannot trace, the
 * test is skipped.
 */
#include "StoredList.h"

#include "support/ProgramProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>

using namespace testing_support;

namespace {

constexpr int kPages = 1600; // several groups of replacements, of either size
const std::string kOldPage = "<HTML>\r\n<!-- start -->\r\nold\r\n<!-- end -->\r\n</HTML>\r\n";
// The content file holds the one line "new"; content taken from a file is followed by an empty
// line in the page.
const std::string kNewPage = "<HTML>\r\n<!-- start -->\r\nnew\r\n\r\n<!-- end -->\r\n</HTML>\r\n";
const std::string kPlainPage = "<HTML>\r\n</HTML>\r\n";

/// The system calls of a traced run that tell whether a new content was on disk before it took
/// its page's place: each call with where it began and ended in the trace.
class SyncTrace {
public:
    explicit SyncTrace(const std::string& path) {
        std::ifstream in(path);
        std::map<std::string, std::string> unfinished; // process -> the call's beginning
        std::map<std::string, long> begunAt;
        // When calls of several threads overlap, strace writes one call as an "unfinished" and a
        // "resumed" line. The three patterns take the whole calls, the beginnings and the ends.
        static const std::regex whole(R"(^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+).*$)");
        static const std::regex begun(R"(^(\d+)\s+(\w+)\((.*)<unfinished \.\.\.>$)");
        static const std::regex resumed(R"(^(\d+)\s+<\.\.\. (\w+) resumed>(.*)\)\s+=\s+(-?\d+).*$)");
        std::string line;
        for (long at = 0; std::getline(in, line); ++at) {
            std::smatch m;
            if (std::regex_match(line, m, whole)) {
                add(m[2], m[3], std::stol(m[4]), at, at);
            } else if (std::regex_match(line, m, begun)) {
                // A thread has one call open at a time, so its number is enough to join the two
                // halves. The joined call spans from the line of its beginning to the line of its
                // end.
                unfinished[m[1]] = m[3];
                begunAt[m[1]] = at;
            } else if (std::regex_match(line, m, resumed)) {
                add(m[2], unfinished[m[1]] + std::string(m[3]), std::stol(m[4]), begunAt[m[1]], at);
            }
        }
    }

    /// Every page renamed into place after a sync that began once its content was all written
    /// and ended before the rename; gives what broke that, or nothing.
    std::optional<std::string> renameBeforeItsSync() const {
        for (const Rename& rename : renames_) {
            bool covered = false;
            for (const Sync& sync : syncs_)
                covered = covered || (sync.begin > rename.written && sync.end < rename.at &&
                                      (sync.fileSystem || sync.file == rename.file));
            if (!covered)
                return "the rename to " + rename.target + " at line " + std::to_string(rename.at) +
                       " has no sync of its content (written up to line " + std::to_string(rename.written) + ")";
        }
        return std::nullopt;
    }

    /// Whether a sync began after the last rename, so that the folder entries are on disk too.
    bool syncAfterLastRename() const {
        // Without renames the bound is -1, below the first line of the trace, so a sync anywhere
        // in it is late enough.
        long last = renames_.empty() ? -1 : renames_.back().at;
        for (const Sync& sync : syncs_)
            if (sync.begin > last && (sync.fileSystem || sync.folder))
                return true;
        return false;
    }

    std::size_t renames() const { return renames_.size(); }

private:
    struct Sync {
        long begin, end;
        bool fileSystem; // syncfs
        bool folder;     // fsync of a folder
        int file;        // the new file synced alone, or -1
    };
    struct Rename {
        // The trace line on which the last write of the content ended, and the one on which the
        // rename began.
        long written, at;
        int file;
        std::string target;
    };

    // Cuts at commas outside quotes and drops blanks before a word. The quotes stay in the words
    // for unquoted() to take off: 5, "a,b", 0 gives three words, the second still quoted.
    static std::vector<std::string> argumentsOf(const std::string& text) {
        std::vector<std::string> words;
        std::string word;
        bool quoted = false;
        for (char c : text) {
            if (c == '"')
                quoted = !quoted;
            if (c == ',' && !quoted) {
                words.push_back(word);
                word.clear();
            } else if (!(c == ' ' && word.empty())) {
                word += c;
            }
        }
        words.push_back(word);
        return words;
    }

    static std::string unquoted(const std::string& word) {
        auto first = word.find('"'), last = word.rfind('"');
        return first == std::string::npos || last == first ? word : word.substr(first + 1, last - first - 1);
    }

    void add(const std::string& call, const std::string& text, long result, long begin, long end) {
        // A failed call opened, synced or renamed nothing; a failed sync in particular must not
        // count as one.
        if (result < 0)
            return;
        auto args = argumentsOf(text);
        auto fdOf = [](const std::string& word) { return std::atoi(word.c_str()); };
        if (call == "openat" && args.size() >= 3) {
            // New content is known by how its file is opened: without a name through O_TMPFILE, or
            // under a temporary name that begins with ".~".
            bool newFile = args[2].find("O_TMPFILE") != std::string::npos || unquoted(args[1]).starts_with(".~");
            bool folder = args[2].find("O_DIRECTORY") != std::string::npos;
            // New files are numbered from 1, so that a value above 0 means new content. Each open
            // sets the entry afresh, because the system gives out closed descriptor numbers again.
            openFiles_[static_cast<int>(result)] = newFile ? ++files_ : folder ? kFolder : 0;
            if (newFile && unquoted(args[1]).starts_with(".~"))
                named_[unquoted(args[1])] = files_;
        } else if (call == "dup" && !args.empty()) {
            // Both descriptors lead to the same file, so writes and syncs through either have to
            // count for it.
            openFiles_[static_cast<int>(result)] = openFiles_[fdOf(args[0])];
        } else if ((call == "write" || call == "pwrite64") && !args.empty()) {
            if (int file = openFiles_[fdOf(args[0])]; file > 0)
                lastWrite_[file] = end;
        } else if (call == "close" && !args.empty()) {
            openFiles_.erase(fdOf(args[0]));
        } else if (call == "linkat" && args.size() >= 4) {
            std::string from = unquoted(args[1]);
            // A file opened without a name gets its temporary name here, either through its path
            // under /proc/self/fd/, whose 14 characters are skipped to reach the descriptor, or
            // with an empty path through the descriptor itself.
            if (from.starts_with("/proc/self/fd/"))
                named_[unquoted(args[3])] = openFiles_[std::atoi(from.c_str() + 14)];
            else if (from.empty())
                named_[unquoted(args[3])] = openFiles_[fdOf(args[0])];
        } else if (call == "syncfs") {
            syncs_.push_back({begin, end, true, false, -1});
        } else if ((call == "fsync" || call == "fdatasync") && !args.empty()) {
            int file = openFiles_[fdOf(args[0])];
            syncs_.push_back({begin, end, false, file == kFolder, file > 0 ? file : -1});
        } else if ((call == "renameat" || call == "renameat2") && args.size() >= 4) {
            std::string from = unquoted(args[1]);
            // Renames of files that are not new contents are passed over. The line where the call
            // begins is taken, as the new name may be visible from then on.
            if (auto named = named_.find(from); named != named_.end())
                renames_.push_back({lastWrite_[named->second], begin, named->second, unquoted(args[3])});
        }
    }

    static constexpr int kFolder = -2;
    int files_ = 0;
    std::map<int, int> openFiles_;     // descriptor -> new file number, kFolder, or 0
    std::map<std::string, int> named_; // temporary name -> new file number
    std::map<int, long> lastWrite_;    // new file number -> line its last write ended
    std::vector<Sync> syncs_;
    std::vector<Rename> renames_;
};

bool straceWorks() {
    return std::system("strace -f -o /dev/null true >/dev/null 2>&1") == 0;
}

/// A real run of the program, traced system call by system call.
TEST(DurabilityTraceTest, everyPageIsRenamedOnlyAfterItsContentIsOnDiskAndTheRenamesAreSyncedBeforeTheEnd) {
    if (!straceWorks())
        GTEST_SKIP() << "strace cannot trace here (not installed, or tracing is not allowed)";
    TempFolder program, tree;
    // The list is stored in this folder, and the program is started from the same folder to find
    // it there.
    std::filesystem::copy_file(SORVANE_BINARY, program.at("sorvane"));
    storeList(files::ProgramFolder(program.path()), "list", {tree.folder("site")},
              program.write("content.txt", "new\r\n"));
    // Every third page has no block and must not be renamed: of the 1600 pages 534 stay as they
    // are and 1066 are updated.
    for (int n = 0; n < kPages; ++n)
        tree.write("site/d" + std::to_string(n % 7) + "/p" + std::to_string(n) + ".html",
                   n % 3 == 0 ? kPlainPage : kOldPage);

    // The option -s 0 keeps the written bytes out of the trace, where quotes and commas from a
    // page would confuse the splitting into arguments. File names are still printed whole.
    const std::string trace = program.at("trace.txt");
    // The leak checker cannot work under a tracer.
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -s 0 -o '" + trace +
        "' -e trace=openat,write,pwrite64,dup,close,linkat,renameat,renameat2,syncfs,fsync,fdatasync '" +
        program.at("sorvane") + "' --run-list list >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    int updated = 0;
    for (int n = 0; n < kPages; ++n) {
        std::string bytes = readBytes(tree.at("site/d" + std::to_string(n % 7) + "/p" + std::to_string(n) + ".html"));
        EXPECT_EQ(bytes, n % 3 == 0 ? kPlainPage : kNewPage) << n;
        updated += bytes == kNewPage ? 1 : 0;
    }
    SyncTrace syncs(trace);
    EXPECT_EQ(syncs.renames(), static_cast<std::size_t>(updated)) << "every updated page renamed into place once";
    auto broken = syncs.renameBeforeItsSync();
    // The macro builds its message only when the check fails, so an empty optional is not read
    // here.
    EXPECT_FALSE(broken) << *broken;
    EXPECT_TRUE(syncs.syncAfterLastRename());
}

} // namespace
