#include "WorkTableFilling.h"

#include "collect/WorkTableRows.h"

namespace sorvane {

WorkTableFilling::WorkTableFilling(store::Store& store, RunPages& pages)
    : store_(store), pages_(pages), filling_([this] { fill(); }) {}

WorkTableFilling::~WorkTableFilling() {
    if (!filling_.joinable())
        return;
    decide(Decision::Abandon);
    // A walk left unfinished would keep the filling waiting for pages.
    pages_.finish();
    filling_.join();
}

void WorkTableFilling::commit() {
    decide(Decision::Commit);
    filling_.join();
    if (failure_)
        std::rethrow_exception(failure_);
}

void WorkTableFilling::decide(Decision decision) {
    {
        std::lock_guard lock(mutex_);
        decision_ = decision;
    }
    decided_.notify_all();
}

void WorkTableFilling::fill() {
    try {
        collect::WorkTableRows rows(store_);
        for (std::size_t taken = 0;;) {
            const std::vector<std::string_view> added = pages_.waitForAdded(taken);
            if (added.empty())
                break;
            for (std::string_view path : added)
                rows.add(path);
            taken += added.size();
            std::lock_guard lock(mutex_);
            if (decision_ == Decision::Abandon)
                return;
        }
        std::unique_lock lock(mutex_);
        decided_.wait(lock, [this] { return decision_ != Decision::Pending; });
        if (decision_ == Decision::Commit) {
            lock.unlock();
            rows.commit();
        }
    } catch (...) {
        failure_ = std::current_exception();
    }
}

} // namespace sorvane
