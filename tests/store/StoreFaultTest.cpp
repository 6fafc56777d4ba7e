/*
 * Puts the encrypted SQLite store through faults: files cut short, missing write permission, locks
 * held by another process, and memory running out during a rollback. Store::open() returns its
 * failures as a value with a problem code and a description, while a failing statement throws
 * StoreError. Most checks also compare the file's bytes or rows afterwards, because a refusal must
 * leave the data unchanged. Faults of permission run as an ordinary user, and locks come from a
 * forked child.
 */
#include "support/AsUser.h"
#include "support/TempFolder.h"

#include "store/Store.h"

#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

using namespace testing_support;

namespace {

/// A store with enough rows to span many pages, so that cutting it short loses some.
std::string makeStore(const TempFolder& folder) {
    files::ProgramFolder programFolder(folder.path());
    store::initializeStore(programFolder);
    auto opened = store::Store::open(programFolder);
    auto& store = std::get<store::Store>(opened);
    // One transaction around all 2000 inserts spares a commit to disk for each row.
    auto transaction = store.transaction();
    for (int row = 0; row < 2000; ++row)
        store.Execute("INSERT INTO データ (名称,フラグ) VALUES(?,'File') ;",
                      {"/site/folder " + std::to_string(row) + "/page.html"});
    transaction.commit();
    return folder.at("data.mdb");
}

// Gives the reason the store did not open, or nullopt if it did; a store that opened is closed
// again on return.
std::optional<store::StoreOpenError> openError(const TempFolder& folder) {
    auto opened = store::Store::open(files::ProgramFolder(folder.path()));
    if (auto* error = std::get_if<store::StoreOpenError>(&opened))
        return *error;
    return std::nullopt;
}

// One way to shorten a store, with the problem that opening it must then report.
struct Cut {
    const char* name;
    long (*kept)(long whole); ///< the bytes left of a store of `whole` bytes
    store::StoreProblem problem;
};

void PrintTo(const Cut& cut, std::ostream* os) {
    *os << cut.name;
}

class CutShortStore : public testing::TestWithParam<Cut> {};

TEST_P(CutShortStore, isNamedAsDamagedAndLeftAsItWas) {
    TempFolder folder;
    std::string path = makeStore(folder);
    long whole = static_cast<long>(readBytes(path).size());
    ASSERT_EQ(truncate(path.c_str(), GetParam().kept(whole)), 0);
    // Read after the cut, so the comparison below shows that opening neither repaired nor rewrote
    // the damaged file.
    std::string bytes = readBytes(path);

    auto error = openError(folder);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->problem, GetParam().problem) << error->describe() << " [" << error->detail << "]";
    EXPECT_NE(error->describe().find(path), std::string::npos);
    EXPECT_EQ(readBytes(path), bytes);
    EXPECT_FALSE(exists(path + "-journal"));
}

// A rest of 100 bytes must be reported as NotAStore, but an empty file as Damaged, like the longer
// cuts. The last case drops 1024 bytes from the end, which leaves the start intact, so the loss
// has to be noticed by more than reading the beginning.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutShortStore,
    testing::Values(Cut{"empty", [](long) { return 0L; }, store::StoreProblem::Damaged},
                    Cut{"withinTheFirstPage", [](long) { return 100L; }, store::StoreProblem::NotAStore},
                    Cut{"half", [](long whole) { return whole / 2; }, store::StoreProblem::Damaged},
                    Cut{"lastPageLost", [](long whole) { return whole - 1024; }, store::StoreProblem::Damaged}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreFault, aReadOnlyStoreIsRefusedBeforeAnythingIsWritten) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    TempFolder folder;
    std::string path = makeStore(folder);
    std::string bytes = readBytes(path);
    giveToNobody(folder.path());
    chmod(path.c_str(), 0444);
    // The callback hands back a plain int, so the problem travels as its enum value; 100 stands
    // for a store that opened and must stay outside the enum's values.
    int problem = runAsNobody([&] {
        auto error = openError(folder);
        return error ? static_cast<int>(error->problem) : 100;
    });
    EXPECT_EQ(problem, static_cast<int>(store::StoreProblem::ReadOnly));
    EXPECT_EQ(readBytes(path), bytes);
}

TEST(StoreFault, aProgramFolderThatCannotBeWrittenIsNamedAtOpening) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to drop to an ordinary user";
    TempFolder folder;
    std::string path = makeStore(folder);
    std::string bytes = readBytes(path);
    // The error is expected to name the folder with symbolic links resolved, which may differ from
    // the path the temporary folder was given.
    std::string folderPath = std::filesystem::canonical(folder.path()).string();
    giveToNobody(folder.path());
    // The store file keeps its own mode and only the folder is locked. SQLite needs to create its
    // journal beside the database, so a writable file alone is not enough.
    chmod(folder.path().c_str(), 0555);
    int problem = runAsNobody([&] {
        auto error = openError(folder);
        if (!error)
            return 100;
        // 101 marks an error that came but did not name the folder, kept apart from 100 for no
        // error at all.
        if (error->path != folderPath || error->describe().find(folderPath) == std::string::npos)
            return 101;
        return static_cast<int>(error->problem);
    });
    EXPECT_EQ(problem, static_cast<int>(store::StoreProblem::FolderReadOnly));
    EXPECT_EQ(readBytes(path), bytes);
}

/// How both a store found locked at opening and a statement refused for the lock name it.
std::string inUseBy(const std::string& path) {
    return "the store " + path + " is in use by another program";
}

/// Another process that opens the store and holds a transaction until it is let go.
class OtherProcess {
public:
    // Returns only once the child holds its transaction. The child reports over the ready pipe and
    // then blocks on the release pipe; `begin` is the statement that decides how strong its lock
    // is.
    OtherProcess(const TempFolder& folder, const char* begin) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            throw std::runtime_error("pipe");
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]);
            // The child must drop its copy of the write end, or its read from the release pipe
            // would never see end of file when the parent closes its own.
            close(release[1]);
            auto opened = store::Store::open(files::ProgramFolder(folder.path()));
            auto& store = std::get<store::Store>(opened);
            store.Execute(begin);
            // Gives the open transaction a change, so the tests can see that it never reaches the
            // store.
            store.Execute("DELETE FROM データ WHERE ID = 1 ;");
            char byte = 1;
            (void)!write(ready[1], &byte, 1);
            (void)!read(release[0], &byte, 1);
            // _exit runs no destructors or exit handlers, so the transaction is not committed and
            // the test state inherited by the fork is not torn down in the child.
            _exit(0);
        }
        // With the parent's write end closed, a child that dies early makes the read below return
        // 0 instead of blocking forever.
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char byte = 0;
        if (read(ready[0], &byte, 1) != 1)
            throw std::runtime_error("the other process did not take the store");
        close(ready[0]);
    }

    // Closing the pipe ends the child's read and lets it exit; waiting first would deadlock. After
    // waitpid the child's locks are gone, so the test may use the store again.
    ~OtherProcess() {
        close(release_);
        waitpid(child_, nullptr, 0);
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
};

TEST(StoreFault, aStoreLockedByAnotherProcessIsNamedAsInUse) {
    TempFolder folder;
    std::string path = makeStore(folder);
    std::string bytes = readBytes(path);
    {
        // BEGIN EXCLUSIVE keeps readers out too, so even opening the store has to fail.
        OtherProcess other(folder, "BEGIN EXCLUSIVE ;");
        auto error = openError(folder);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->problem, store::StoreProblem::InUse) << error->describe();
        EXPECT_NE(error->describe().find(inUseBy(path)), std::string::npos) << error->describe();
    }
    EXPECT_EQ(readBytes(path), bytes) << "the other process rolled back when it ended";
}

TEST(StoreFault, aWriteWhileAnotherProcessWritesSaysTheStoreIsInUseAndChangesNothing) {
    TempFolder folder;
    std::string path = makeStore(folder);
    // Opened before the other process takes its lock, so that the writes are what gets refused,
    // not the opening.
    auto opened = store::Store::open(files::ProgramFolder(folder.path()));
    auto& store = std::get<store::Store>(opened);
    {
        // BEGIN IMMEDIATE blocks other writers but still lets readers in.
        OtherProcess other(folder, "BEGIN IMMEDIATE ;");
        // A bare statement and the start of a transaction must both be refused, the second before
        // any statement runs in it.
        const std::function<void()> writes[] = {
            [&] { store.Execute("DELETE FROM データ ;"); },
            [&] { store.transaction(); },
        };
        for (const auto& write : writes) {
            try {
                write();
                ADD_FAILURE() << "the write went through while another process held the store";
            } catch (const store::StoreError& error) {
                EXPECT_NE(std::string(error.what()).find(inUseBy(path)), std::string::npos) << error.what();
            }
        }
    }
    // Counted after the child has ended: neither its delete of one row nor the refused delete of
    // all may have taken effect.
    EXPECT_EQ(store.OpenRecordset("SELECT COUNT(*) FROM データ ;").text(0), "2000");
}

/// SQLite's own allocator, wrapped so that a test can make it run out of memory. Installed while
/// no store is open, and taken out again when it ends, after every store of the test is closed.
class ScarceSqliteMemory {
public:
    // sqlite3_config is accepted only while the library is shut down, hence the shutdown first.
    // The default methods are saved before they are replaced. Only xMalloc and xRealloc are
    // wrapped, so memory can still be freed while none can be had.
    ScarceSqliteMemory() {
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_GETMALLOC, &plenty_);
        sqlite3_mem_methods scarce = plenty_;
        scarce.xMalloc = [](int size) { return exhausted_ ? nullptr : plenty_.xMalloc(size); };
        scarce.xRealloc = [](void* old, int size) { return exhausted_ ? nullptr : plenty_.xRealloc(old, size); };
        sqlite3_config(SQLITE_CONFIG_MALLOC, &scarce);
    }
    // The flag is static and outlives the object, so it is cleared for later users. The shutdown
    // comes before the default allocator is put back, as configuring needs it.
    ~ScarceSqliteMemory() {
        exhausted_ = false;
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_MALLOC, &plenty_);
    }
    ScarceSqliteMemory(const ScarceSqliteMemory&) = delete;
    ScarceSqliteMemory& operator=(const ScarceSqliteMemory&) = delete;

    void runOut() { exhausted_ = true; }
    void giveBack() { exhausted_ = false; }

private:
    // Static because SQLite takes plain function pointers, and a lambda converts to one only if it
    // captures nothing.
    static inline sqlite3_mem_methods plenty_{};
    static inline bool exhausted_ = false;
};

TEST(StoreFault, aRollbackThatRunsOutOfMemoryIsFinishedBeforeAnyFurtherStatement) {
    // Declared first so that it is destroyed last, after the stores below have closed and returned
    // their memory.
    ScarceSqliteMemory memory;
    TempFolder folder;
    files::ProgramFolder programFolder(folder.path());
    store::initializeStore(programFolder);
    {
        auto opened = store::Store::open(programFolder);
        auto& store = std::get<store::Store>(opened);
        // The optional lets the test end the transaction at a chosen moment, while memory is
        // short.
        std::optional<store::Transaction> transaction(store.transaction());
        store.Execute("INSERT INTO データ (名称) VALUES (?) ;", {"of the failed task"});

        memory.runOut();
        // Destroys the transaction without a commit, so its rollback starts with no memory to be
        // had.
        transaction.reset();
        try {
            // If this ran, its row would join the unfinished transaction and share its fate, so
            // the store has to refuse it.
            store.Execute("INSERT INTO データ (名称) VALUES (?) ;", {"joining the failed task"});
            ADD_FAILURE() << "a statement ran inside the transaction that was to be rolled back";
        } catch (const store::StoreError& error) {
            EXPECT_NE(std::string(error.what()).find("the store " + folder.at("data.mdb") + " could not undo"),
                      std::string::npos)
                << error.what();
        }
        memory.giveBack();

        // The first statement after memory returns: no rows means the pending rollback was
        // finished before the query ran.
        EXPECT_TRUE(store.OpenRecordset("SELECT 名称 FROM データ ;").Eof());
        auto next = store.transaction();
        store.Execute("INSERT INTO データ (名称) VALUES (?) ;", {"of the next task"});
        next.commit();
    }
    // A fresh opening reads what was committed, and only the row of the next task may be there.
    auto reopened = store::Store::open(programFolder);
    store::Cursor& rows = std::get<store::Store>(reopened).OpenRecordset("SELECT 名称 FROM データ ;");
    EXPECT_EQ(rows.RecordCount(), 1);
    EXPECT_EQ(rows.text(0), "of the next task");
}

} // namespace
