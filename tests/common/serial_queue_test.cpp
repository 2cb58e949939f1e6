#include "common/serial_queue.h"

#include "support/holds_within.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace hummingtide::testing {
namespace {

constexpr auto kDeadlockGuard = std::chrono::seconds(10);

void drain(SerialQueue& queue) {
    std::promise<void> done;
    queue.post([&done] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(kDeadlockGuard), std::future_status::ready);
}

TEST(SerialQueueTest, RunsItemsOneAtATimeInSubmissionOrderOnItsOwnThread) {
    SerialQueue queue("app.hummingtide.helper.test");
    EXPECT_EQ(queue.label(), "app.hummingtide.helper.test");
    EXPECT_FALSE(queue.isCurrent());

    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    bool allOnQueue = true;
    std::thread::id worker;
    for (int i = 0; i < 500; ++i) {
        queue.post([&, i] {
            overlapped = overlapped || running.fetch_add(1) != 0;
            allOnQueue = allOnQueue && queue.isCurrent();
            worker = std::this_thread::get_id();
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    drain(queue);

    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(order[i], i);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(allOnQueue);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(SerialQueueTest, ItemsPostedFromManyThreadsAllRunAndKeepEachThreadsOrder) {
    SerialQueue queue("app.hummingtide.helper.test");
    constexpr int kThreads = 4;
    constexpr int kItems = 200;
    std::vector<std::vector<int>> seen(kThreads);  // touched only on the queue
    {
        std::vector<std::jthread> posters;
        for (int t = 0; t < kThreads; ++t) {
            posters.emplace_back([&, t] {
                for (int i = 0; i < kItems; ++i) {
                    queue.post([&, t, i] { seen[t].push_back(i); });
                }
            });
        }
    }
    drain(queue);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kItems));
        for (int i = 0; i < kItems; ++i) {
            ASSERT_EQ(seen[t][i], i);
        }
    }
}

TEST(SerialQueueTest, DestructionWithPendingItemsEndsAndReleasesThem) {
    auto token = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    std::promise<void> firstStarted;
    // Declared before the queue so that it outlives every copy the queue may still be running.
    std::function<void()> again;
    {
        SerialQueue queue("app.hummingtide.helper.test");
        // An item that keeps re-posting itself would keep a queue that drains before stopping
        // busy for ever.
        again = [&queue, &again, &ran] {
            ++ran;
            queue.post(again);
        };
        queue.post([&firstStarted] { firstStarted.set_value(); });
        queue.post(again);
        for (int i = 0; i < 100; ++i) {
            queue.post([token, &ran] { ++ran; });
        }
        ASSERT_EQ(firstStarted.get_future().wait_for(kDeadlockGuard), std::future_status::ready);
    }
    // Whatever had not run was destroyed with the queue, and with it the captured token.
    EXPECT_EQ(token.use_count(), 1);
}

// A caller that waits for its work sees it run after everything posted before, and sees what it
// threw; the queue lives on.
TEST(SerialQueueTest, RunAndWaitRunsAfterWhatCameBeforeAndPassesOnWhatItThrows) {
    SerialQueue queue("app.hummingtide.helper.test");
    std::vector<int> order;  // touched on the queue only, read after a wait
    queue.post([&order] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        order.push_back(1);
    });
    bool onQueue = false;
    queue.runAndWait([&] {
        order.push_back(2);
        onQueue = queue.isCurrent();
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(onQueue);

    EXPECT_THROW(queue.runAndWait([] { throw std::runtime_error("work failed"); }),
                 std::runtime_error);
    queue.post([&order] { order.push_back(3); });
    queue.drain();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueueTest, AQueueDestroyedByOneOfItsOwnItemsFinishesCleanly) {
    auto queue = std::make_shared<SerialQueue>("app.hummingtide.helper.test");
    std::promise<bool> inside;
    std::weak_ptr<SerialQueue> watch = queue;
    queue->post([&inside, owner = queue]() mutable {
        inside.set_value(owner->isCurrent());
        owner.reset();  // the last reference: the queue is destroyed on its own thread
    });
    queue.reset();
    auto result = inside.get_future();
    ASSERT_EQ(result.wait_for(kDeadlockGuard), std::future_status::ready);
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(
        holdsWithin([&] { return watch.expired(); }, kDeadlockGuard, std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace hummingtide::testing
