#pragma once

#include "store/Store.h"

#include <string>
#include <string_view>

namespace collect {

/// The work table `データ` being filled anew, a row per path in the order they are added, all in
/// one transaction, so that emptying and filling it cost the store one commit. The rows that the
/// table already holds, from its first row on, stay as they are for as long as they are the paths
/// added, in order; from the first that differs the table is emptied and filled as usual. A run
/// over pages that were collected before (a run after its dry run, a second run) so writes no row
/// and the store's file is not rewritten. Let go of without `commit`, the table keeps its earlier
/// rows.
class WorkTableRows {
public:
    explicit WorkTableRows(store::Store& store);

    void add(std::string_view path);

    /// Makes the rows the table's; afterwards the store's cursor is empty.
    void commit();

private:
    /// Whether the next earlier row is `path`, a file's row; steps past it when it is.
    bool keeps(std::string_view path);
    /// Removes the earlier rows after the last one kept.
    void removeUnkept();

    store::Store& store_;
    store::Transaction transaction_;
    bool keeping_ = true;
    /// The `ID` of the last earlier row kept, "0" before the first.
    std::string lastKept_ = "0";
};

} // namespace collect
