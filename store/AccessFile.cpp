/*
 * Reads tables out of Jet 3 and Jet 4 database files through mdbtools and tells apart the ways a
 * file can be unfit. AccessFile::open checks signature, version and size on a descriptor of its
 * own before the library is given the path, then keeps the library's handle for later reads.
 * AccessFile::read finds the table and columns by name, decodes the rows cell by cell, checks
 * their number against the table's and gives them ordered by ID. An error ends a read as a whole,
 * so no partial rows reach the caller.
 */
#include "AccessFile.h"

#include <glib.h> // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace store {

namespace {

// The first page begins with a version word and this text in every Jet 3 and Jet 4 file; the
// later ACE format writes "Standard ACE DB" instead.
constexpr std::string_view kSignature{"\x00\x01\x00\x00Standard Jet DB\x00", 20};
// The signature fills bytes 0 to 19, so the version byte at 0x14, which is 20, comes right after
// it.
constexpr std::size_t kVersionOffset = 0x14;
constexpr unsigned char kJet3 = 0;
constexpr unsigned char kJet4 = 1;

// Values are converted into a buffer of this size; a value that fills it was cut, which is
// reported rather than imported shortened.
constexpr std::size_t kLongestValue = 1 << 20;

// A row's offset on its page carries flags in its top bits.
constexpr int kRowOffsetMask = 0x1fff;

struct SignatureRead {
    bool matches = false;
    unsigned char version = 0;
};

// One read of 21 bytes covers both signature and version. A shorter file or a failed read gives
// the default result, which does not match. pread leaves the descriptor's offset alone.
SignatureRead readSignature(int fd) {
    std::array<char, kVersionOffset + 1> head{};
    ssize_t got = pread(fd, head.data(), head.size(), 0);
    if (got != static_cast<ssize_t>(head.size()))
        return {};
    return {std::string_view(head.data(), kSignature.size()) == kSignature,
            static_cast<unsigned char>(head[kVersionOffset])};
}

struct GFree {
    void operator()(char* text) const { g_free(text); }
};

struct TableFree {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

} // namespace

bool hasAccessSignature(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the regular-file test then
    // turns it away before any byte is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status {};
    bool matches = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && readSignature(fd).matches;
    ::close(fd);
    return matches;
}

// Owns the library's handle and closes it once; copying is deleted because two owners would close
// it twice.
struct AccessFile::Handle {
    explicit Handle(MdbHandle* opened) : mdb(opened) {}
    ~Handle() { mdb_close(mdb); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    MdbHandle* mdb;
    std::string path;
};

// The move operations and the destructor are defined here, where Handle is complete, because
// unique_ptr must be able to delete it.
AccessFile::AccessFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
AccessFile::AccessFile(AccessFile&&) noexcept = default;
AccessFile& AccessFile::operator=(AccessFile&&) noexcept = default;
AccessFile::~AccessFile() = default;

std::variant<AccessFile, AccessError> AccessFile::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return AccessError{AccessProblem::Unreadable, path, std::strerror(errno), {}};
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return AccessError{AccessProblem::Unreadable, path, "it is not a regular file", {}};
    }
    SignatureRead signature = readSignature(fd);
    ::close(fd);
    // A wrong signature means another kind of file, while a right one with an unknown version is
    // reported as damage.
    if (!signature.matches)
        return AccessError{AccessProblem::NotAccessFile, path, {}, {}};
    if (signature.version != kJet3 && signature.version != kJet4)
        return AccessError{AccessProblem::Damaged, path, "unknown version " + std::to_string(signature.version), {}};
    // A Jet file is made of whole pages: anything else was cut short on the way.
    const off_t pageSize = signature.version == kJet3 ? 2048 : 4096;
    // For example, a Jet 4 file of 10000 bytes leaves 10000 % 4096 = 1808 and is refused.
    if (status.st_size % pageSize != 0)
        return AccessError{AccessProblem::Damaged, path, "it is cut short", {}};

    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (mdb == nullptr)
        return AccessError{AccessProblem::Unreadable, path, "its first page cannot be read", {}};
    // From here the handle owns mdb, so the error return below closes it too.
    auto handle = std::make_unique<Handle>(mdb);
    handle->path = path;
    mdb_set_bind_size(mdb, kLongestValue);
    if (mdb_read_catalog(mdb, MDB_TABLE) == nullptr)
        return AccessError{AccessProblem::Damaged, path, "its catalog of tables cannot be read", {}};
    return AccessFile(std::move(handle));
}

std::variant<AccessRows, AccessError> AccessFile::read(std::string_view tableName,
                                                       std::span<const std::string_view> columns) {
    MdbHandle* mdb = handle_->mdb;
    const std::string& path = handle_->path;
    MdbCatalogEntry* entry = nullptr;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* candidate = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (candidate->object_type == MDB_TABLE && tableName == candidate->object_name)
            entry = candidate;
    }
    // A missing table or column means a readable database of another purpose, hence NotAStoreFile;
    // a table that is there but will not load counts as Damaged.
    if (entry == nullptr)
        return AccessError{AccessProblem::NotAStoreFile, path, "it has no table " + std::string(tableName), {}};
    std::unique_ptr<MdbTableDef, TableFree> table(mdb_read_table(entry));
    if (!table || mdb_read_columns(table.get()) == nullptr)
        return AccessError{AccessProblem::Damaged, path, "its table " + std::string(tableName) + " cannot be read", {}};

    auto columnIndex = [&](std::string_view name) -> int {
        for (unsigned i = 0; i < table->num_cols; ++i) {
            if (name == static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i))->name)
                return static_cast<int>(i);
        }
        return -1;
    };
    std::vector<int> wanted;
    for (std::string_view name : columns) {
        int index = columnIndex(name);
        if (index < 0)
            return AccessError{AccessProblem::NotAStoreFile,
                               path,
                               "its table " + std::string(tableName) + " has no column " + std::string(name),
                               {}};
        wanted.push_back(index);
    }
    // ID is needed for the order of the rows even when the caller did not ask for it.
    const int idIndex = columnIndex("ID");
    if (idIndex < 0)
        return AccessError{
            AccessProblem::NotAStoreFile, path, "its table " + std::string(tableName) + " has no column ID", {}};
    const std::string unreadableRow = "a row of its table " + std::string(tableName) + " cannot be read";

    std::vector<std::pair<long, std::vector<std::optional<std::string>>>> rows;
    std::vector<MdbField> fields(table->num_cols);
    mdb_rewind_table(table.get());
    // No column is bound: each fetched row is taken apart again here, because the bound values
    // of the library give a Null and a zero-length text alike.
    while (mdb_fetch_row(table.get())) {
        int start = 0;
        size_t length = 0;
        // mdb_fetch_row has already moved cur_row on, so the row just fetched is the one before
        // it.
        if (mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &length) != 0)
            return AccessError{AccessProblem::Damaged, path, unreadableRow, {}};
        start &= kRowOffsetMask;
        int count = mdb_crack_row(table.get(), start, length, fields.data());
        if (count < 0)
            return AccessError{AccessProblem::Damaged, path, unreadableRow, {}};
        // Cells start as Null, and a field that is Null or has a column number out of range leaves
        // its cell so; the range test also guards the indexing below.
        std::vector<std::optional<std::string>> cells(table->num_cols);
        for (int f = 0; f < count; ++f) {
            const MdbField& field = fields[static_cast<std::size_t>(f)];
            if (field.is_null || field.colnum < 0 || static_cast<unsigned>(field.colnum) >= table->num_cols)
                continue;
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, field.colnum));
            std::unique_ptr<char, GFree> text(
                mdb_col_to_string(mdb, mdb->pg_buf, field.start, column->col_type, field.siz));
            // A conversion that gives no text counts as empty text, not Null, since the field
            // itself was not Null.
            std::string value = text ? text.get() : "";
            if (value.size() + 4 >= kLongestValue)
                return AccessError{AccessProblem::Damaged,
                                   path,
                                   "a value in its table " + std::string(tableName) + " is too long",
                                   {}};
            cells[static_cast<std::size_t>(field.colnum)] = std::move(value);
        }
        const auto& id = cells[static_cast<std::size_t>(idIndex)];
        // A Null or non-numeric ID becomes 0.
        long number = id ? std::strtol(id->c_str(), nullptr, 10) : 0;
        // Values come out in the order the caller named the columns. They are copied from the
        // cells, so a column named twice is filled twice.
        std::vector<std::optional<std::string>> values;
        for (int index : wanted)
            values.push_back(cells[static_cast<std::size_t>(index)]);
        rows.emplace_back(number, std::move(values));
    }
    // The library stops quietly at a page it cannot read; the table's own count tells.
    if (rows.size() != table->num_rows)
        return AccessError{AccessProblem::Damaged,
                           path,
                           "its table " + std::string(tableName) + " holds " + std::to_string(table->num_rows) +
                               " rows, of which " + std::to_string(rows.size()) + " can be read",
                           {}};
    // Rows with equal IDs keep the order they were fetched in. IDs are compared as numbers, so 9
    // comes before 10, which text order would reverse.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    AccessRows ordered;
    for (auto& row : rows)
        ordered.push_back(std::move(row.second));
    return ordered;
}

} // namespace store
