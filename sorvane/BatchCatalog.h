#pragma once

#include "store/Store.h"

#include <string>
#include <vector>

namespace sorvane {

/// One row of the batch grid: a list's name and extension.
struct ListEntry {
    std::string name;
    std::string extension;
};

/// Batches and their member lists in the store. Batches are addressed by name alone.
class BatchCatalog {
public:
    explicit BatchCatalog(store::Store& store) : store_(store) {}

    /// The names of all batches in the order they were made.
    std::vector<std::string> batchNames();

    /// Every update list, in the order the store gives them.
    std::vector<ListEntry> lists();

    /// The names of the member lists of `batch`, in the order the store gives them.
    std::vector<std::string> members(const std::string& batch);

    void addBatch(const std::string& batch);
    void addMember(const std::string& batch, const std::string& list);
    /// Deletes every stored membership of `list` in `batch`.
    void deleteMember(const std::string& batch, const std::string& list);
    /// Deletes the batch and its memberships.
    void deleteBatch(const std::string& batch);

private:
    store::Store& store_;
};

/// The rows of the batch grid to mark for `members`: for each member, the first row from the
/// top with its name; a member without a row is passed over.
std::vector<bool> markedRows(const std::vector<ListEntry>& rows, const std::vector<std::string>& members);

} // namespace sorvane
