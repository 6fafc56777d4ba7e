#include "Store.h"

#include "Database.h"
#include "StoreInitTemporaries.h"
#include "StoreSettings.h"
#include "files/FileHandle.h"
#include "files/ProgramFolderLock.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace store {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE リスト (ID INTEGER PRIMARY KEY AUTOINCREMENT, 名称 TEXT NOT NULL, "
    "フラグ TEXT, 開始 TEXT, 終了 TEXT, コンテンツ TEXT);"
    "CREATE TABLE フォルダ (名称 TEXT NOT NULL, フォルダ TEXT NOT NULL, フラグ TEXT NOT NULL);"
    "CREATE TABLE 一括 (ID INTEGER PRIMARY KEY AUTOINCREMENT, 名称 TEXT NOT NULL, "
    "フラグ TEXT NOT NULL);"
    "CREATE TABLE 組 (名称 TEXT NOT NULL, フォルダ TEXT NOT NULL);"
    "CREATE TABLE データ (ID INTEGER PRIMARY KEY AUTOINCREMENT, 名称 TEXT NOT NULL, "
    "フラグ TEXT);";

} // namespace

StoreInitReport initializeStore(const files::ProgramFolder& folder) {
    StoreInitReport report;
    std::string path = folder.file(files::kStoreFileName);
    struct stat status {};
    auto held = files::ProgramFolderLock::acquire(folder);
    if (auto* refusal = std::get_if<files::LockRefusal>(&held)) {
        // A store in place needs nothing: a start beside a run that holds the folder goes on.
        if (lstat(path.c_str(), &status) == 0)
            return report;
        if (refusal->heldElsewhere)
            throw ProgramFolderBusy(folder.path());
        throw StoreError("cannot use the program folder " + folder.path() + ": " + std::strerror(refusal->error));
    }
    return initializeStore(folder, std::get<files::ProgramFolderLock>(held));
}

StoreInitReport initializeStore(const files::ProgramFolder& folder, const files::ProgramFolderLock&) {
    StoreInitReport report;
    std::string path = folder.file(files::kStoreFileName);
    struct stat status {};
    removeStoreInitTemporaries(folder);
    if (lstat(path.c_str(), &status) == 0)
        return report;

    auto password = readStorePassword(folder);
    if (auto* problem = std::get_if<StoreOpenError>(&password)) {
        // Without a store no password is in use yet, so one that a kill of an earlier creation
        // cut short can be replaced; an unreadable file is the user's to look at.
        if (problem->problem != StoreProblem::SettingsMissing &&
            problem->problem != StoreProblem::SettingsWithoutPassword)
            throw StoreError(problem->describe());
        password = writeFreshStoreSettings(folder);
        report.createdSettings = true;
    }
    // Built under a temporary name and linked into place only when complete, so that no
    // half-made store is ever left where the programs look for one. Made for its owner only
    // from the start, since SQLite would make it readable by all.
    std::string building = temporaryPathFor(folder, files::kStoreFileName);
    files::FileHandle made(::open(building.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!made.isOpen())
        throw StoreError("cannot create " + path + ": " + std::strerror(errno));
    if (int closeError = made.close(); closeError != 0) {
        unlink(building.c_str());
        throw StoreError("cannot create " + path + ": " + std::strerror(closeError));
    }
    {
        Database database;
        if (!database.openKeyed(building, std::get<std::string>(password)) || database.execute(kSchema) != SQLITE_OK) {
            std::string text = database.message();
            unlink(building.c_str());
            throw StoreError("cannot create " + path + ": " + text);
        }
    }
    if (link(building.c_str(), path.c_str()) != 0) {
        int linkError = errno;
        unlink(building.c_str());
        if (linkError == EEXIST)
            return report;
        throw StoreError("cannot create " + path + ": " + std::strerror(linkError));
    }
    unlink(building.c_str());
    report.createdStore = true;
    return report;
}

} // namespace store
