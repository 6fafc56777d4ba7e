#pragma once

#include "store/Store.h"

#include <string_view>

namespace collect {

/// The work table `データ` being filled anew: emptied when made, given a row per path in the
/// order they are added, all in one transaction, so that emptying and filling it cost the store
/// one commit. Let go of without `commit`, the table keeps its earlier rows.
class WorkTableRows {
public:
    explicit WorkTableRows(store::Store& store);

    void add(std::string_view path);

    /// Makes the rows the table's; afterwards the store's cursor is empty.
    void commit();

private:
    store::Store& store_;
    store::Transaction transaction_;
};

} // namespace collect
