#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace files {

/// Hands items from one thread to another in order, holding at most a fixed number of those that
/// count, so that a producer ahead of its consumer waits rather than piling up open files; an item
/// that holds nothing need not count, and never waits. A side that has to wait waits for a handful
/// of items (or of room) rather than one, so that the two threads do not wake each other for every item.
template <typename T> class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity), batch_(capacity >= 4 ? capacity / 4 : 1) {}

    /// Adds `item`, waiting for room if it `counts`; false when the consumer has given up.
    bool push(T item, bool counts = true) {
        std::unique_lock lock(mutex_);
        if (counts && counted_ >= capacity_) {
            producerWaits_ = true;
            roomOrCancel_.wait(lock, [this] { return cancelled_ || counted_ + batch_ <= capacity_; });
            producerWaits_ = false;
        }
        if (cancelled_)
            return false;
        items_.push_back({std::move(item), counts});
        counted_ += counts ? 1 : 0;
        // A consumer that waits is woken once there is a handful for it, not for each item.
        const bool wake = consumerWaits_ && items_.size() >= batch_;
        lock.unlock();
        if (wake)
            itemOrEnd_.notify_one();
        return true;
    }

    /// The next item, waiting for one; nothing once the producer has finished and all are taken.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        if (items_.empty()) {
            consumerWaits_ = true;
            itemOrEnd_.wait(lock, [this] { return finished_ || items_.size() >= batch_; });
            consumerWaits_ = false;
        }
        if (items_.empty())
            return std::nullopt;
        Entry entry = std::move(items_.front());
        items_.pop_front();
        counted_ -= entry.counts ? 1 : 0;
        const bool wake = producerWaits_ && counted_ + batch_ <= capacity_;
        lock.unlock();
        if (wake)
            roomOrCancel_.notify_one();
        return std::move(entry.item);
    }

    /// Holds at most `capacity` items that count from now on; a producer above it waits till there is room.
    void setCapacity(std::size_t capacity) {
        std::lock_guard lock(mutex_);
        capacity_ = capacity;
        batch_ = capacity >= 4 ? capacity / 4 : 1;
        roomOrCancel_.notify_all();
        itemOrEnd_.notify_all();
    }

    /// The producer has no more items.
    void finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        itemOrEnd_.notify_all();
    }

    /// The consumer takes no more items; a waiting producer is let go and what is held dropped.
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        items_.clear();
        counted_ = 0;
        roomOrCancel_.notify_all();
    }

private:
    struct Entry {
        T item;
        bool counts;
    };

    std::size_t capacity_;
    std::size_t batch_;
    std::mutex mutex_;
    std::condition_variable roomOrCancel_;
    std::condition_variable itemOrEnd_;
    std::deque<Entry> items_;
    std::size_t counted_ = 0;
    bool finished_ = false;
    bool cancelled_ = false;
    bool producerWaits_ = false;
    bool consumerWaits_ = false;
};

} // namespace files
