/*
 * Copies the four tables of an Access store into the store of a program folder. Reading comes
 * first and yields plain rows in memory; after that the folder is locked, a store is made or
 * opened, and the rows are written in one transaction. While writing, paths go through the prefix
 * mappings, and the summary gathers counts, unmatched paths and rows left out. A StoreError thrown
 * on the way is turned into an AccessError value.
 */
#include "AccessImport.h"

#include "AccessChildRead.h"
#include "AccessFile.h"
#include "store/Store.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

namespace accessdb {

namespace {

// The reading below picks values by their position in these lists, so a change of order here must
// be matched there. フラグ differs by table: a list's extension, a folder's include word, a batch's
// flag.
constexpr std::array<std::string_view, 5> kListColumns{"名称", "フラグ", "開始", "終了", "コンテンツ"};
constexpr std::array<std::string_view, 3> kFolderColumns{"名称", "フォルダ", "フラグ"};
constexpr std::array<std::string_view, 2> kBatchColumns{"名称", "フラグ"};
// フォルダ holds the name of a list in this table, not a path, so it is never mapped.
constexpr std::array<std::string_view, 2> kMemberColumns{"名称", "フォルダ"};

/// A value of a column that a store never leaves Null.
std::string text(const std::optional<std::string>& value) {
    return value.value_or(std::string());
}

std::set<std::string> namesIn(store::Store& store, std::string_view sql) {
    std::set<std::string> names;
    for (auto& rows = store.OpenRecordset(sql); !rows.Eof(); rows.MoveNext())
        names.insert(rows.text(0));
    return names;
}

/// The import proper, inside one transaction of `store`.
AccessImportSummary writeRows(store::Store& store, const AccessStoreRows& rows, const AccessImportSettings& settings) {
    using LeftOut = AccessImportSummary::LeftOut;
    AccessImportSummary summary;
    std::set<std::string> listsInStore, batchesInStore;
    // Taken once, before the first insert, so names added by this import do not count: two lists
    // named A in the file both pass the check if the store had none. For a new store both sets
    // stay empty.
    if (settings.intoExisting) {
        listsInStore = namesIn(store, "SELECT 名称 FROM リスト ;");
        batchesInStore = namesIn(store, "SELECT 名称 FROM 一括 ;");
    }
    // Notes a path at each use, so an unmatched folder shared by two lists appears twice in the
    // summary. A failed match does not stop the import.
    auto mapped = [&](const std::string& listName, const std::string& path, bool contentFile) {
        MappedPath result = mapWindowsPath(path, settings.mappings);
        if (!result.mapped)
            summary.unmapped.push_back({listName, path, result.path, contentFile});
        return result.path;
    };

    for (const auto& list : rows.lists) {
        if (listsInStore.contains(list.name)) {
            summary.leftOut.push_back({LeftOut::Kind::List, list.name, {}});
            continue;
        }
        store.Execute("INSERT INTO リスト (名称,フラグ) VALUES(?,?) ;", {list.name, list.extension});
        // A value that the file leaves Null stays out of the row, which keeps it Null.
        constexpr std::string_view kLatestList = " WHERE ID = (SELECT MAX(ID) FROM リスト) ;";
        // Relies on the new row having the highest ID, so the updates must follow their own INSERT
        // before the next list goes in. If IDs 1 to 3 exist and the new row gets 4, all of them
        // reach row 4.
        if (list.startCode)
            store.Execute(std::string("UPDATE リスト SET 開始 = ?") + std::string(kLatestList), {*list.startCode});
        if (list.endCode)
            store.Execute(std::string("UPDATE リスト SET 終了 = ?") + std::string(kLatestList), {*list.endCode});
        if (list.contentPath) {
            // An empty text names no file: nothing to map.
            std::string path = list.contentPath->empty() ? std::string() : mapped(list.name, *list.contentPath, true);
            store.Execute(std::string("UPDATE リスト SET コンテンツ = ?") + std::string(kLatestList), {path});
        }
        ++summary.lists;
    }
    for (const auto& folder : rows.folders) {
        // A folder refers to its list by name alone; brought in for a list left out above, it
        // would attach to the store's own list of that name.
        if (listsInStore.contains(folder.listName)) {
            summary.leftOut.push_back({LeftOut::Kind::Folder, folder.listName, folder.path});
            continue;
        }
        std::string path = folder.path.empty() ? std::string() : mapped(folder.listName, folder.path, false);
        store.Execute("INSERT INTO フォルダ (名称,フォルダ,フラグ) VALUES(?,?,?) ;",
                      {folder.listName, path, folder.includeWord});
        ++summary.folders;
    }
    for (const auto& batch : rows.batches) {
        if (batchesInStore.contains(batch.name)) {
            summary.leftOut.push_back({LeftOut::Kind::Batch, batch.name, {}});
            continue;
        }
        store.Execute("INSERT INTO 一括 (名称,フラグ) VALUES(?,?) ;", {batch.name, batch.flag});
        ++summary.batches;
    }
    for (const auto& member : rows.members) {
        // Only the batch name decides. A member whose list was left out above still goes in, and
        // then refers to the list the store already had.
        if (batchesInStore.contains(member.batchName)) {
            summary.leftOut.push_back({LeftOut::Kind::Member, member.batchName, member.listName});
            continue;
        }
        store.Execute("INSERT INTO 組 (名称,フォルダ) VALUES(?,?) ;", {member.batchName, member.listName});
        ++summary.members;
    }
    return summary;
}

} // namespace

// The first table that fails ends the reading and drops the rows gathered so far, so the caller
// gets all four tables or none.
std::variant<AccessStoreRows, AccessError> readAccessStoreInProcess(const std::string& path) {
    auto opened = AccessFile::open(path);
    if (auto* error = std::get_if<AccessError>(&opened))
        return *error;
    auto& file = std::get<AccessFile>(opened);
    AccessStoreRows rows;

    auto lists = file.read("リスト", kListColumns);
    if (auto* error = std::get_if<AccessError>(&lists))
        return *error;
    // A Null name or extension becomes empty text, while the last three values are passed on as
    // they are; writeRows skips the update for a Null one.
    for (auto& row : std::get<AccessRows>(lists))
        rows.lists.push_back({text(row[0]), text(row[1]), row[2], row[3], row[4]});

    auto folders = file.read("フォルダ", kFolderColumns);
    if (auto* error = std::get_if<AccessError>(&folders))
        return *error;
    for (auto& row : std::get<AccessRows>(folders))
        rows.folders.push_back({text(row[0]), text(row[1]), text(row[2])});

    auto batches = file.read("一括", kBatchColumns);
    if (auto* error = std::get_if<AccessError>(&batches))
        return *error;
    for (auto& row : std::get<AccessRows>(batches))
        rows.batches.push_back({text(row[0]), text(row[1])});

    auto members = file.read("組", kMemberColumns);
    if (auto* error = std::get_if<AccessError>(&members))
        return *error;
    for (auto& row : std::get<AccessRows>(members))
        rows.members.push_back({text(row[0]), text(row[1])});
    return rows;
}

std::variant<AccessStoreRows, AccessError> readAccessStore(const std::string& path) {
    return readInChildProcess(path, readAccessStoreInProcess);
}

std::variant<AccessImportSummary, AccessError> importAccessRows(const AccessStoreRows& rows,
                                                                const files::ProgramFolder& folder,
                                                                const files::ProgramFolderLock& held,
                                                                const AccessImportSettings& settings) {
    const std::string storePath = folder.file(files::kStoreFileName);
    store::StoreInitReport made;
    if (!settings.intoExisting) {
        try {
            made = store::initializeStore(folder, held);
        } catch (const store::StoreError& error) {
            return AccessError{AccessProblem::StoreNotWritten, storePath, error.what(), {}};
        }
        if (!made.createdStore)
            return AccessError{AccessProblem::StoreExists, storePath, {}, {}};
    }
    // What the import made goes again when it fails, so the folder is as it was.
    auto unmake = [&] {
        if (made.createdStore)
            unlink(storePath.c_str());
        if (made.createdSettings)
            unlink(folder.file(files::kSettingsFileName).c_str());
    };
    auto opened = store::Store::open(folder);
    if (auto* error = std::get_if<store::StoreOpenError>(&opened)) {
        unmake();
        return AccessError{AccessProblem::StoreUnusable, error->path, error->detail, *error};
    }
    // Held in an optional so that the failure path can close it early; a plain local would stay
    // open until after the unlink.
    std::optional<store::Store> store(std::move(std::get<store::Store>(opened)));
    try {
        // Declared inside the try, so that an exception destroys it before the handler closes the
        // store it came from.
        store::Transaction transaction = store->transaction();
        AccessImportSummary summary = writeRows(*store, rows, settings);
        transaction.commit();
        return summary;
    } catch (const store::StoreError& error) {
        store.reset(); // closed before its file goes
        unmake();
        return AccessError{AccessProblem::StoreNotWritten, storePath, error.what(), {}};
    }
}

std::variant<files::ProgramFolderLock, AccessError> holdForImport(const files::ProgramFolder& folder) {
    auto acquired = files::ProgramFolderLock::acquire(folder);
    if (auto* refusal = std::get_if<files::LockRefusal>(&acquired)) {
        // A folder held by someone else is told apart from a system error, whose number becomes
        // the detail text.
        if (refusal->heldElsewhere)
            return AccessError{AccessProblem::FolderBusy, refusal->folder, {}, {}};
        return AccessError{AccessProblem::FolderUnusable, refusal->folder, std::strerror(refusal->error), {}};
    }
    return std::move(std::get<files::ProgramFolderLock>(acquired));
}

std::variant<AccessImportSummary, AccessError> importAccessFile(const std::string& accessPath,
                                                                const files::ProgramFolder& folder,
                                                                const AccessImportSettings& settings) {
    // Reading comes before the lock, so an Access file that cannot be read leaves the program
    // folder untouched.
    auto rows = readAccessStore(accessPath);
    if (auto* error = std::get_if<AccessError>(&rows))
        return *error;
    // This local keeps the lock until the function returns, which covers the whole of
    // importAccessRows.
    auto held = holdForImport(folder);
    if (auto* error = std::get_if<AccessError>(&held))
        return *error;
    return importAccessRows(std::get<AccessStoreRows>(rows), folder, std::get<files::ProgramFolderLock>(held),
                            settings);
}

} // namespace accessdb
