#pragma once

#include "AccessError.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace accessdb {

/// Whether the file at `path` begins with the signature of an Access (Jet 3 or Jet 4) database.
/// False for anything that cannot be read as such, a store of these programs included.
bool hasAccessSignature(const std::string& path);

/// The rows of one Access table in `ID` order, each with the values of the columns asked for:
/// text, or Null.
using AccessRows = std::vector<std::vector<std::optional<std::string>>>;

/// An Access (Jet 3 or Jet 4) database file open for reading; the file is never written. Its
/// database password is not needed and not read.
class AccessFile {
public:
    /// Opens `path`. Anything that is not an Access file, a file that cannot be read and one
    /// that is cut short or whose catalog cannot be read give an error.
    static std::variant<AccessFile, AccessError> open(const std::string& path);

    AccessFile(AccessFile&&) noexcept;
    AccessFile& operator=(AccessFile&&) noexcept;
    ~AccessFile();

    /// The rows of `table`, ordered by its `ID` column, with the values of `columns`, which hold
    /// text. A Null stays Null and a zero-length text stays empty text. A missing table or
    /// column, or a column of another kind (`ID`: of whole numbers), gives NotAStoreFile; rows
    /// that cannot all be read, or a count or length that does not fit in the definition, page
    /// or row that holds it, give Damaged.
    std::variant<AccessRows, AccessError> read(std::string_view table, std::span<const std::string_view> columns);

private:
    struct Handle;
    explicit AccessFile(std::unique_ptr<Handle> handle);

    std::unique_ptr<Handle> handle_;
};

} // namespace accessdb
