#include "AccessFile.h"

#include <glib.h> // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

namespace accessdb {

namespace {

// The first page begins with a version word and this text in every Jet 3 and Jet 4 file; the
// later ACE format writes "Standard ACE DB" instead.
constexpr std::string_view kSignature{"\x00\x01\x00\x00Standard Jet DB\x00", 20};
constexpr std::size_t kVersionOffset = 0x14;
constexpr unsigned char kJet3 = 0;
constexpr unsigned char kJet4 = 1;

// The catalog of a Jet file is the table MSysObjects, whose definition is on this page.
constexpr unsigned long kCatalogPage = 2;
constexpr long kCatalogTableType = 1;

// A row's offset on its page carries flags in its top bits. The library skips the rows whose
// offset has this flag, and this reading skips the same rows.
constexpr int kRowOffsetMask = 0x1fff;
constexpr int kSkippedRow = 0x4000;

// Access allows 255 columns in a table, the deleted ones counted until the file is compacted,
// and column names of 64 characters.
constexpr unsigned kMostColumns = 255;
constexpr int kLongestColumnName = 64;
constexpr unsigned kMostIndexes = 255;
// A table definition that needs more pages than this is not one that Access wrote.
constexpr int kMostDefinitionPages = 64;

// A long text (memo) value in a row starts with its length and kind, then where it lies.
constexpr int kLongValueHeader = MDB_MEMO_OVERHEAD;
constexpr std::uint32_t kLongValueLength = 0x00ffffff;
constexpr std::uint32_t kLongValueKind = 0xff000000;
constexpr std::uint32_t kLongValueInRow = 0x80000000;
constexpr std::uint32_t kLongValueOnOnePage = 0x40000000;
constexpr std::uint32_t kLongValueOnPages = 0;

/// What is wrong with the file where a reading stopped, or nothing.
using Fault = std::optional<std::string>;

struct SignatureRead {
    bool matches = false;
    unsigned char version = 0;
};

SignatureRead readSignature(int fd) {
    std::array<char, kVersionOffset + 1> head{};
    ssize_t got = pread(fd, head.data(), head.size(), 0);
    if (got != static_cast<ssize_t>(head.size()))
        return {};
    return {std::string_view(head.data(), kSignature.size()) == kSignature,
            static_cast<unsigned char>(head[kVersionOffset])};
}

struct TableFree {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

unsigned uint16At(const unsigned char* bytes, long at) {
    return bytes[at] | static_cast<unsigned>(bytes[at + 1]) << 8;
}

std::uint32_t uint32At(const unsigned char* bytes, long at) {
    return uint16At(bytes, at) | static_cast<std::uint32_t>(uint16At(bytes, at + 2)) << 16;
}

/// `size` bytes of text as the file keeps it (UCS-2, compressed or not, in Jet 4; the file's code
/// page in Jet 3) as UTF-8. The library's conversion must never reach the end of its buffer: at
/// the end it writes past it. No character of the file takes more than three bytes in UTF-8 for
/// each of its bytes, so a buffer of that size never fills; one that does means the conversion
/// was not to UTF-8 at all, and is reported.
std::optional<std::string> utf8Of(MdbHandle* mdb, const unsigned char* bytes, std::size_t size) {
    std::string text(3 * size + 2, '\0');
    int length = mdb_unicode2ascii(mdb, reinterpret_cast<const char*>(bytes), size, text.data(), text.size());
    if (length < 0 || static_cast<std::size_t>(length) + 1 >= text.size())
        return std::nullopt;
    text.resize(static_cast<std::size_t>(length));
    return text;
}

/// Where a checked row lies on its page.
struct RowLayout {
    long start = 0;       ///< its first byte
    long valuesStart = 0; ///< the first byte after its column count
    long valuesEnd = 0;   ///< one past its last value byte: its offsets and null mask follow
};

/// A table definition is read by the library across pages from a position that it moves on;
/// this walks the same way over copies of the pages, to check the definition before the library
/// reads it.
class DefinitionCursor {
public:
    explicit DefinitionCursor(MdbHandle* mdb) : mdb_(mdb), pageSize_(static_cast<long>(mdb->fmt->pg_size)) {}

    bool start(unsigned long page, long position) {
        position_ = position;
        return load(page);
    }

    /// Takes `length` bytes into `out` (when given), moving on to the next page as the library does.
    bool read(unsigned char* out, long length) {
        if (position_ < 0)
            return false;
        while (position_ >= pageSize_) {
            if (!next())
                return false;
            position_ -= pageSize_ - 8;
        }
        while (position_ + length >= pageSize_) {
            long piece = pageSize_ - position_;
            if (out != nullptr) {
                std::memcpy(out, page_.data() + position_, static_cast<std::size_t>(piece));
                out += piece;
            }
            length -= piece;
            if (!next())
                return false;
            position_ = 8;
        }
        if (out != nullptr)
            std::memcpy(out, page_.data() + position_, static_cast<std::size_t>(length));
        position_ += length;
        return true;
    }

private:
    bool load(unsigned long page) {
        if (++pagesRead_ > kMostDefinitionPages || mdb_read_alt_pg(mdb_, page) != pageSize_)
            return false;
        page_.assign(mdb_->alt_pg_buf, mdb_->alt_pg_buf + pageSize_);
        return true;
    }
    bool next() { return load(uint32At(page_.data(), 4)); }

    MdbHandle* mdb_;
    long pageSize_;
    long position_ = 0;
    int pagesRead_ = 0;
    std::vector<unsigned char> page_;
};

/// One table of an open file, read with every count and length checked against what its
/// definition, its pages and its rows can hold before the library relies on it.
class TableScan {
public:
    using RowVisitor = std::function<Fault(const std::vector<MdbField>&)>;

    TableScan(MdbHandle* mdb, unsigned long definitionPage, const std::string& name) : mdb_(mdb), name_(name) {
        entry_.mdb = mdb;
        entry_.object_type = MDB_TABLE;
        entry_.table_pg = definitionPage;
        std::snprintf(entry_.object_name, sizeof entry_.object_name, "%s", name.c_str());
    }
    TableScan(const TableScan&) = delete;
    TableScan& operator=(const TableScan&) = delete;

    /// Reads the table's definition and its columns.
    Fault open() {
        table_.reset(mdb_read_table(&entry_));
        if (!table_)
            return cannotRead();
        if (auto fault = checkDefinition())
            return fault;
        if (mdb_read_columns(table_.get()) == nullptr || table_->columns->len != table_->num_cols)
            return cannotRead();
        return {};
    }

    /// The index of the column `name`, or -1.
    int column(std::string_view name) const {
        for (unsigned i = 0; i < table_->num_cols; ++i) {
            if (name == columnAt(static_cast<int>(i)).name)
                return static_cast<int>(i);
        }
        return -1;
    }
    int typeOf(int column) const { return columnAt(column).col_type; }
    static bool holdsText(int type) { return type == MDB_TEXT || type == MDB_MEMO; }
    static bool holdsWholeNumbers(int type) { return type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT; }

    /// The number of rows that the table's definition declares.
    unsigned declaredRows() const { return table_->num_rows; }

    /// Calls `visit` with the fields of each row, in the order of the pages; a fault of the file
    /// or of `visit` ends the reading.
    Fault forEachRow(const RowVisitor& visit) {
        const long pageSize = static_cast<long>(mdb_->fmt->pg_size);
        const long rowCountAt = mdb_->fmt->row_count_offset;
        std::vector<MdbField> fields(table_->num_cols);
        mdb_rewind_table(table_.get());
        while (mdb_read_next_dpg(table_.get()) != 0) {
            const long rows = uint16At(mdb_->pg_buf, rowCountAt);
            // The offsets of the rows follow their count; the rows fill the page from its end.
            const long offsetsEnd = rowCountAt + 2 + 2 * rows;
            if (offsetsEnd > pageSize)
                return "a data page of its table " + name_ + " declares " + std::to_string(rows) +
                       " rows, more than a page holds";
            long rowBytes = 0;
            for (long row = 0; row < rows; ++row) {
                int start = 0;
                std::size_t length = 0;
                if (mdb_find_row(mdb_, static_cast<int>(row), &start, &length) != 0)
                    return "a row of its table " + name_ + " lies outside its page";
                const int flags = start & ~kRowOffsetMask;
                start &= kRowOffsetMask;
                if ((flags & kSkippedRow) != 0 || length == 0)
                    continue;
                rowBytes += static_cast<long>(length);
                if (start < offsetsEnd || rowBytes > pageSize - offsetsEnd)
                    return "the rows on a data page of its table " + name_ + " overlap";
                RowLayout layout;
                if (auto fault = checkRow(start, static_cast<long>(length), layout))
                    return fault;
                if (mdb_crack_row(table_.get(), start, length, fields.data()) < 0)
                    return unreadableRow();
                for (const MdbField& field : fields) {
                    if (!field.is_null && (field.siz < 0 || field.start < layout.valuesStart ||
                                           field.start + static_cast<long>(field.siz) > layout.valuesEnd))
                        return "a value in a row of its table " + name_ + " lies outside the row";
                }
                if (auto fault = visit(fields))
                    return fault;
            }
        }
        return {};
    }

    /// The text of `field`, a field of a text column (`holdsText`): Null stays Null, a
    /// zero-length text stays empty text.
    Fault text(const MdbField& field, int column, std::optional<std::string>& value) {
        value.reset();
        if (field.is_null)
            return {};
        std::string bytes;
        if (typeOf(column) == MDB_MEMO) {
            if (auto fault = longValue(field, bytes))
                return fault;
        } else {
            bytes.assign(reinterpret_cast<const char*>(mdb_->pg_buf) + field.start,
                         static_cast<std::size_t>(field.siz));
        }
        value = utf8Of(mdb_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        if (!value)
            return "a text in its table " + name_ + " cannot be converted";
        return {};
    }

    /// The number in `field`, a field of a column of whole numbers (`holdsWholeNumbers`); Null is 0.
    Fault number(const MdbField& field, int column, long& value) const {
        value = 0;
        if (field.is_null)
            return {};
        const int type = typeOf(column);
        const int width = type == MDB_BYTE ? 1 : type == MDB_INT ? 2 : 4;
        if (field.siz < width)
            return "a number in its table " + name_ + " is cut short";
        const unsigned char* bytes = mdb_->pg_buf + field.start;
        if (type == MDB_BYTE)
            value = bytes[0];
        else if (type == MDB_INT)
            value = static_cast<std::int16_t>(uint16At(bytes, 0));
        else
            value = static_cast<std::int32_t>(uint32At(bytes, 0));
        return {};
    }

    std::string unreadableRow() const { return "a row of its table " + name_ + " cannot be read"; }

private:
    const MdbColumn& columnAt(int column) const {
        return *static_cast<MdbColumn*>(g_ptr_array_index(table_->columns, static_cast<unsigned>(column)));
    }

    std::string cannotRead() const { return "its table " + name_ + " cannot be read"; }

    /// Checks the counts of the definition and the length of each column name before the
    /// library reads them: it converts a name into a buffer of 257 bytes and writes past it when
    /// the conversion fills it.
    Fault checkDefinition() {
        const MdbFormatConstants& format = *mdb_->fmt;
        if (table_->num_cols == 0 || table_->num_cols > kMostColumns || table_->num_var_cols > table_->num_cols ||
            table_->num_real_idxs > kMostIndexes)
            return cannotRead();
        const bool jet3 = IS_JET3(mdb_);
        const long longestName = jet3 ? kLongestColumnName : 2 * kLongestColumnName;
        DefinitionCursor cursor(mdb_);
        if (!cursor.start(entry_.table_pg, format.tab_cols_start_offset +
                                               static_cast<long>(table_->num_real_idxs) * format.tab_ridx_entry_size) ||
            !cursor.read(nullptr, static_cast<long>(table_->num_cols) * format.tab_col_entry_size))
            return cannotRead();
        for (unsigned i = 0; i < table_->num_cols; ++i) {
            std::array<unsigned char, 2> size{};
            if (!cursor.read(size.data(), jet3 ? 1 : 2))
                return cannotRead();
            const long nameBytes = jet3 ? size[0] : uint16At(size.data(), 0);
            if (nameBytes > longestName || !cursor.read(nullptr, nameBytes))
                return cannotRead();
        }
        return {};
    }

    /// Checks that the row of `length` bytes at `start` holds what it declares: its column
    /// count, its null mask and, in a table with variable-length columns, their count and their
    /// offsets (each within the row's values, none before the one before it).
    Fault checkRow(long start, long length, RowLayout& layout) const {
        const unsigned char* page = mdb_->pg_buf;
        const bool jet3 = IS_JET3(mdb_);
        const long countBytes = jet3 ? 1 : 2;
        const long last = start + length - 1;
        const std::string tooMany = "a row of its table " + name_ + " declares more columns than it holds";
        if (length <= countBytes)
            return unreadableRow();
        const unsigned columns = jet3 ? page[start] : uint16At(page, start);
        if (columns > kMostColumns)
            return tooMany;
        const long maskBytes = (columns + 7) / 8;
        long valuesEnd = last - maskBytes + 1;
        if (table_->num_var_cols > 0) {
            if (jet3) {
                // The variable-length column count, jumps of 256 bytes, then an offset byte for
                // each column and one for the end of the values.
                if (length < countBytes + maskBytes + 1)
                    return tooMany;
                const long variable = page[last - maskBytes];
                const long jumps = (length - 1) / 256;
                valuesEnd = last - maskBytes - jumps - 1 - variable;
                if (variable > static_cast<long>(columns))
                    return tooMany;
            } else {
                if (length < countBytes + maskBytes + 2)
                    return tooMany;
                const long variable = uint16At(page, last - maskBytes - 1);
                valuesEnd = last - maskBytes - 3 - 2 * variable;
                if (variable > static_cast<long>(columns) || valuesEnd < start + countBytes)
                    return tooMany;
                long previous = countBytes;
                for (long i = 0; i <= variable; ++i) {
                    const long offset = uint16At(page, last - maskBytes - 3 - 2 * i);
                    if (offset < previous || start + offset > valuesEnd)
                        return "a value in a row of its table " + name_ + " lies outside the row";
                    previous = offset;
                }
            }
        }
        if (valuesEnd < start + countBytes)
            return tooMany;
        layout = {start, start + countBytes, valuesEnd};
        return {};
    }

    /// The bytes of a long text value whose header is `field`: kept in the row, on a page of
    /// its own or on a chain of pages. Each piece is used by one value only, which also ends a
    /// chain that runs in a circle.
    Fault longValue(const MdbField& field, std::string& bytes) {
        bytes.clear();
        if (field.siz == 0)
            return {};
        const std::string damaged = "a long text in its table " + name_ + " cannot be read";
        if (field.siz < kLongValueHeader)
            return damaged;
        const unsigned char* header = mdb_->pg_buf + field.start;
        const std::uint32_t declared = uint32At(header, 0);
        const std::uint32_t length = declared & kLongValueLength;
        std::uint32_t piece = uint32At(header, 4);
        switch (declared & kLongValueKind) {
        case kLongValueInRow:
            if (length > static_cast<std::uint32_t>(field.siz - kLongValueHeader))
                return damaged;
            bytes.assign(reinterpret_cast<const char*>(header) + kLongValueHeader, length);
            return {};
        case kLongValueOnOnePage:
        case kLongValueOnPages: {
            const bool onePage = (declared & kLongValueKind) == kLongValueOnOnePage;
            while (bytes.size() < length) {
                void* page = nullptr;
                int start = 0;
                std::size_t size = 0;
                if (piece == 0 || !longValuePieces_.insert(piece).second ||
                    mdb_find_pg_row(mdb_, static_cast<int>(piece), &page, &start, &size) != 0)
                    return damaged;
                const auto* row = static_cast<const unsigned char*>(page) + start;
                // A piece of a chain begins with where the next piece lies.
                const std::size_t skipped = onePage ? 0 : 4;
                if (size < skipped || (onePage && size < length))
                    return damaged;
                const std::size_t taken = std::min<std::size_t>(size - skipped, length - bytes.size());
                bytes.append(reinterpret_cast<const char*>(row) + skipped, taken);
                if (onePage)
                    break;
                piece = uint32At(row, 0);
            }
            return {};
        }
        default:
            return damaged;
        }
    }

    MdbHandle* mdb_;
    std::string name_;
    MdbCatalogEntry entry_{}; // the table keeps a pointer to it
    std::unique_ptr<MdbTableDef, TableFree> table_;
    std::set<std::uint32_t> longValuePieces_;
};

} // namespace

bool hasAccessSignature(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status {};
    bool matches = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && readSignature(fd).matches;
    ::close(fd);
    return matches;
}

struct AccessFile::Handle {
    explicit Handle(MdbHandle* opened) : mdb(opened) {}
    ~Handle() { mdb_close(mdb); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    MdbHandle* mdb;
    std::string path;
    /// The tables of the catalog with the pages of their definitions, in catalog order.
    std::vector<std::pair<std::string, unsigned long>> tables;
};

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
    if (!signature.matches)
        return AccessError{AccessProblem::NotAccessFile, path, {}, {}};
    if (signature.version != kJet3 && signature.version != kJet4)
        return AccessError{AccessProblem::Damaged, path, "unknown version " + std::to_string(signature.version), {}};
    // A Jet file is made of whole pages: anything else was cut short on the way.
    const off_t pageSize = signature.version == kJet3 ? 2048 : 4096;
    if (status.st_size % pageSize != 0)
        return AccessError{AccessProblem::Damaged, path, "it is cut short", {}};

    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (mdb == nullptr)
        return AccessError{AccessProblem::Unreadable, path, "its first page cannot be read", {}};
    auto handle = std::make_unique<Handle>(mdb);
    handle->path = path;

    // The catalog is read here rather than by the library, whose reading of it trusts each row.
    const std::string noCatalog = "its catalog of tables cannot be read";
    TableScan catalog(mdb, kCatalogPage, "MSysObjects");
    Fault fault = catalog.open();
    const int idColumn = fault ? -1 : catalog.column("Id");
    const int nameColumn = fault ? -1 : catalog.column("Name");
    const int typeColumn = fault ? -1 : catalog.column("Type");
    if (fault || idColumn < 0 || nameColumn < 0 || typeColumn < 0 ||
        !TableScan::holdsWholeNumbers(catalog.typeOf(idColumn)) || !TableScan::holdsText(catalog.typeOf(nameColumn)) ||
        !TableScan::holdsWholeNumbers(catalog.typeOf(typeColumn)))
        return AccessError{AccessProblem::Damaged, path, noCatalog, {}};
    fault = catalog.forEachRow([&](const std::vector<MdbField>& fields) -> Fault {
        long type = 0;
        long id = 0;
        std::optional<std::string> name;
        if (auto wrong = catalog.number(fields[static_cast<std::size_t>(typeColumn)], typeColumn, type))
            return wrong;
        if (type != kCatalogTableType)
            return {};
        if (auto wrong = catalog.number(fields[static_cast<std::size_t>(idColumn)], idColumn, id))
            return wrong;
        if (auto wrong = catalog.text(fields[static_cast<std::size_t>(nameColumn)], nameColumn, name))
            return wrong;
        // The low three bytes of an object's number are the page of its definition.
        handle->tables.emplace_back(name.value_or(std::string()), static_cast<unsigned long>(id) & 0x00ffffff);
        return {};
    });
    if (fault)
        return AccessError{AccessProblem::Damaged, path, noCatalog + " (" + *fault + ")", {}};
    return AccessFile(std::move(handle));
}

std::variant<AccessRows, AccessError> AccessFile::read(std::string_view tableName,
                                                       std::span<const std::string_view> columns) {
    MdbHandle* mdb = handle_->mdb;
    const std::string& path = handle_->path;
    const std::string name(tableName);
    auto damaged = [&](const std::string& detail) { return AccessError{AccessProblem::Damaged, path, detail, {}}; };
    auto notAStore = [&](const std::string& detail) {
        return AccessError{AccessProblem::NotAStoreFile, path, detail, {}};
    };
    // The last entry of a name counts, as it did when the library read the catalog.
    const std::pair<std::string, unsigned long>* entry = nullptr;
    for (const auto& table : handle_->tables) {
        if (table.first == tableName)
            entry = &table;
    }
    if (entry == nullptr)
        return notAStore("it has no table " + name);
    TableScan table(mdb, entry->second, name);
    if (auto fault = table.open())
        return damaged(*fault);

    std::vector<int> wanted;
    for (std::string_view columnName : columns) {
        int index = table.column(columnName);
        if (index < 0)
            return notAStore("its table " + name + " has no column " + std::string(columnName));
        if (!TableScan::holdsText(table.typeOf(index)))
            return notAStore("the column " + std::string(columnName) + " of its table " + name + " holds no text");
        wanted.push_back(index);
    }
    const int idIndex = table.column("ID");
    if (idIndex < 0)
        return notAStore("its table " + name + " has no column ID");
    if (!TableScan::holdsWholeNumbers(table.typeOf(idIndex)))
        return notAStore("the column ID of its table " + name + " holds no numbers");

    std::vector<std::pair<long, std::vector<std::optional<std::string>>>> rows;
    Fault fault = table.forEachRow([&](const std::vector<MdbField>& fields) -> Fault {
        long number = 0;
        if (auto wrong = table.number(fields[static_cast<std::size_t>(idIndex)], idIndex, number))
            return wrong;
        std::vector<std::optional<std::string>> values(wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (auto wrong = table.text(fields[static_cast<std::size_t>(wanted[i])], wanted[i], values[i]))
                return wrong;
        }
        rows.emplace_back(number, std::move(values));
        return {};
    });
    if (fault)
        return damaged(*fault);
    // Pages that the library cannot find end the table quietly; the table's own count tells.
    if (rows.size() != table.declaredRows())
        return damaged("its table " + name + " holds " + std::to_string(table.declaredRows()) + " rows, of which " +
                       std::to_string(rows.size()) + " can be read");
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    AccessRows ordered;
    for (auto& row : rows)
        ordered.push_back(std::move(row.second));
    return ordered;
}

} // namespace accessdb
