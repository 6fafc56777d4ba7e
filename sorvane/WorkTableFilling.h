#pragma once

#include "RunPages.h"

#include "store/Store.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace sorvane {

/// Fills the work table with a run's pages on a thread of its own while the walk still finds
/// them, so that the walk and the table's rows (each an encrypted write of the store) no longer
/// take their turns on one thread. The rows go in, in the run's order, as the walk adds the pages;
/// they are committed only by `commit`, once the walk is done: a walk that fails, or a filling let
/// go of without a commit, leaves the table as it was. Until the commit has come back, the store
/// is this filling's alone.
class WorkTableFilling {
public:
    WorkTableFilling(store::Store& store, RunPages& pages);
    ~WorkTableFilling();
    WorkTableFilling(const WorkTableFilling&) = delete;
    WorkTableFilling& operator=(const WorkTableFilling&) = delete;

    /// Once the walk is finished: waits for the last row and commits the table; throws what the
    /// store refused (`StoreError`), the table then as it was.
    void commit();

private:
    enum class Decision { Pending, Commit, Abandon };

    void fill();
    void decide(Decision decision);

    store::Store& store_;
    RunPages& pages_;
    std::mutex mutex_;
    std::condition_variable decided_;
    Decision decision_ = Decision::Pending;
    std::exception_ptr failure_;
    std::thread filling_;
};

} // namespace sorvane
