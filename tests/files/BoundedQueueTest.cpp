#include "files/BoundedQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using files::BoundedQueue;

// Wake-ups that come only for a handful of items must never leave either side asleep: a lost one
// hangs the run. Every capacity, small or odd, must hand every item over once, in order.
TEST(BoundedQueue, handsEveryItemOverInOrderWithoutEitherSideLeftAsleep) {
    for (std::size_t capacity : {1u, 2u, 3u, 7u, 8u, 128u}) {
        BoundedQueue<int> queue(capacity);
        constexpr int kItems = 20000;
        std::jthread producer([&] {
            for (int i = 0; i < kItems && queue.push(i); ++i) {
            }
            queue.finish();
        });
        int expected = 0;
        while (std::optional<int> item = queue.pop()) {
            ASSERT_EQ(*item, expected) << "capacity " << capacity;
            ++expected;
        }
        EXPECT_EQ(expected, kItems) << "capacity " << capacity;
    }
}

TEST(BoundedQueue, theLastFewItemsComeOutOnceTheProducerHasFinished) {
    // Fewer than the handful a waiting consumer asks for.
    BoundedQueue<int> queue(64);
    std::jthread producer([&] {
        queue.push(1);
        queue.push(2);
        queue.finish();
    });
    EXPECT_EQ(queue.pop(), 1);
    EXPECT_EQ(queue.pop(), 2);
    EXPECT_EQ(queue.pop(), std::nullopt);
}

// A reader that finds page after page already up to date goes on reading them however far the
// consumer lags: only items that hold files fill the queue.
TEST(BoundedQueue, itemsThatDoNotCountNeverWaitForRoomAndKeepTheirPlace) {
    BoundedQueue<int> queue(2);
    ASSERT_TRUE(queue.push(0));
    ASSERT_TRUE(queue.push(1));
    constexpr int kItems = 1000;
    for (int i = 2; i < kItems; ++i)
        ASSERT_TRUE(queue.push(i, false)); // waiting here would hang the test
    std::jthread producer([&] {
        queue.push(kItems);
        queue.finish();
    });
    for (int i = 0; i <= kItems; ++i)
        ASSERT_EQ(queue.pop(), i);
    EXPECT_EQ(queue.pop(), std::nullopt);
}

TEST(BoundedQueue, cancellingLetsGoOfAProducerWaitingForRoom) {
    BoundedQueue<int> queue(4);
    std::atomic<int> pushed = 0;
    std::atomic<bool> refused = false;
    std::jthread producer([&] {
        for (int i = 0; i < 100; ++i) {
            if (!queue.push(i)) {
                refused = true;
                return;
            }
            ++pushed;
        }
    });
    EXPECT_EQ(queue.pop(), 0);
    queue.cancel();
    producer.join();
    EXPECT_TRUE(refused);
    EXPECT_LE(pushed, 5) << "the producer ran past the queue's capacity";
}

} // namespace
