#include "playback/playback_service.h"

#include "support/reply_items.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace hummingtide {
namespace {

using test_support::flagItem;
using test_support::numberItem;
using test_support::textItem;

constexpr auto kDeadlockGuard = std::chrono::seconds(10);

PlayerReply trackReply(const std::string& name) {
    return {textItem("spotify:track:" + name),
            textItem(name),
            textItem("Artist"),
            textItem("Album"),
            numberItem(200'000.0),
            numberItem(1.0),
            flagItem(true)};
}

// What the scripted queries did, shared with the test.
struct QueryLog {
    std::mutex mutex;
    int made = 0;
    int executed = 0;
    int destroyed = 0;
    std::thread::id destroyedOn;
};

// A query that answers with the given steps in turn; each step may also act (block, move the
// clock) before answering.
class ScriptedQuery : public PlayerQuery {
  public:
    using Step = std::function<std::optional<PlayerReply>()>;

    ScriptedQuery(std::shared_ptr<QueryLog> log, std::deque<Step> steps)
        : log_(std::move(log)), steps_(std::move(steps)) {}

    ~ScriptedQuery() override {
        std::lock_guard lock(log_->mutex);
        ++log_->destroyed;
        log_->destroyedOn = std::this_thread::get_id();
    }

    std::optional<PlayerReply> execute() override {
        {
            std::lock_guard lock(log_->mutex);
            ++log_->executed;
        }
        if (steps_.empty()) {
            return std::nullopt;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        return step();
    }

  private:
    std::shared_ptr<QueryLog> log_;
    std::deque<Step> steps_;
};

ScriptedQuery::Step answer(std::optional<PlayerReply> reply) {
    return [reply] { return reply; };
}

// A factory that fails `failures` times, then makes one scripted query per call.
PlayerQueryFactory factory(std::shared_ptr<QueryLog> log, std::deque<ScriptedQuery::Step> steps,
                           int failures = 0) {
    auto remainingFailures = std::make_shared<int>(failures);
    return [log, steps, remainingFailures]() -> std::unique_ptr<PlayerQuery> {
        {
            std::lock_guard lock(log->mutex);
            ++log->made;
        }
        if ((*remainingFailures)-- > 0) {
            return nullptr;
        }
        return std::make_unique<ScriptedQuery>(log, steps);
    };
}

std::optional<PlaybackSnapshot> readOnce(PlaybackService& service) {
    std::promise<std::optional<PlaybackSnapshot>> result;
    service.getPlayback([&result](std::optional<PlaybackSnapshot> snapshot) {
        result.set_value(std::move(snapshot));
    });
    auto future = result.get_future();
    EXPECT_EQ(future.wait_for(kDeadlockGuard), std::future_status::ready);
    return future.get();
}

TEST(PlaybackServiceTest, BackToBackCallsAreAnsweredInOrderOnThePlaybackQueue) {
    auto log = std::make_shared<QueryLog>();
    auto service = PlaybackService::create(
        factory(log, {answer(trackReply("first")), answer(trackReply("second"))}));
    EXPECT_EQ(service->queue().label(), "app.hummingtide.helper.playback");

    std::mutex mutex;
    std::vector<std::string> answered;
    std::vector<bool> onQueue;
    std::vector<std::thread::id> threads;
    std::promise<void> bothDone;
    auto record = [&](std::optional<PlaybackSnapshot> snapshot) {
        std::lock_guard lock(mutex);
        answered.push_back(snapshot ? snapshot->name : "none");
        onQueue.push_back(service->queue().isCurrent());
        threads.push_back(std::this_thread::get_id());
        if (answered.size() == 2) {
            bothDone.set_value();
        }
    };
    service->getPlayback(record);
    service->getPlayback(record);
    ASSERT_EQ(bothDone.get_future().wait_for(kDeadlockGuard), std::future_status::ready);

    std::lock_guard lock(mutex);
    EXPECT_EQ(answered, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(onQueue, (std::vector<bool>{true, true}));
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[0], threads[1]);
    EXPECT_EQ(log->executed, 2);
}

TEST(PlaybackServiceTest, TheQueryIsMadeOnceAndReused) {
    auto log = std::make_shared<QueryLog>();
    auto service = PlaybackService::create(
        factory(log, {answer(trackReply("a")), answer(PlayerReply{}), answer(trackReply("c"))}));

    EXPECT_EQ(readOnce(*service)->name, "a");
    EXPECT_FALSE(readOnce(*service));
    EXPECT_EQ(readOnce(*service)->name, "c");
    EXPECT_EQ(log->made, 1);
    EXPECT_EQ(log->executed, 3);
}

TEST(PlaybackServiceTest, AFailedMakeIsRetriedByTheNextReading) {
    auto log = std::make_shared<QueryLog>();
    auto service = PlaybackService::create(factory(log, {answer(trackReply("a"))}, 2));

    EXPECT_FALSE(readOnce(*service));
    EXPECT_FALSE(readOnce(*service));
    EXPECT_EQ(log->executed, 0);
    EXPECT_EQ(readOnce(*service)->name, "a");
    EXPECT_EQ(log->made, 3);
}

TEST(PlaybackServiceTest, AFailedExecutionKeepsTheQuery) {
    auto log = std::make_shared<QueryLog>();
    auto service =
        PlaybackService::create(factory(log, {answer(std::nullopt), answer(trackReply("after"))}));

    EXPECT_FALSE(readOnce(*service));
    EXPECT_EQ(readOnce(*service)->name, "after");
    EXPECT_EQ(log->made, 1);
    EXPECT_EQ(log->destroyed, 0);
}

TEST(PlaybackServiceTest, ReceivedAtIsTheTimeTheReplyCameBack) {
    auto now = std::make_shared<std::atomic<double>>(1'000.0);
    auto log = std::make_shared<QueryLog>();
    // The reply takes "long": the clock moves on while the player answers.
    auto slowReply = [now] {
        *now = 2'000.25;
        return std::optional(trackReply("slow"));
    };
    auto service =
        PlaybackService::create(factory(log, {slowReply}), [now] { return now->load(); });

    const std::optional<PlaybackSnapshot> snapshot = readOnce(*service);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->receivedAt, 2'000'250);
}

TEST(PlaybackServiceTest, SystemClockGivesThePresentInMilliseconds) {
    auto log = std::make_shared<QueryLog>();
    auto service = PlaybackService::create(factory(log, {answer(trackReply("now"))}));
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::optional<PlaybackSnapshot> snapshot = readOnce(*service);
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    ASSERT_TRUE(snapshot);
    EXPECT_GE(snapshot->receivedAt, before);
    EXPECT_LE(snapshot->receivedAt, after);
}

TEST(PlaybackServiceTest, AServiceReleasedByItsLastWorkItemShutsDownCleanly) {
    auto log = std::make_shared<QueryLog>();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    auto blockedReply = [opened] {
        opened.wait();
        return std::optional(trackReply("late"));
    };
    auto service = PlaybackService::create(factory(log, {blockedReply}));
    std::thread::id queueThread;
    std::promise<std::optional<PlaybackSnapshot>> answered;
    service->getPlayback([&](std::optional<PlaybackSnapshot> snapshot) {
        queueThread = std::this_thread::get_id();
        answered.set_value(std::move(snapshot));
    });
    std::weak_ptr<PlaybackService> watch = service;
    service.reset();
    EXPECT_FALSE(watch.expired()) << "an accepted request keeps the service alive";
    gate.set_value();

    auto result = answered.get_future();
    ASSERT_EQ(result.wait_for(kDeadlockGuard), std::future_status::ready);
    EXPECT_EQ(result.get()->name, "late");
    // The service, and with it the query, goes away on the queue's own thread, which cannot join
    // itself; the destruction must finish all the same.
    auto destroyed = [&log] {
        std::lock_guard lock(log->mutex);
        return log->destroyed == 1;
    };
    const auto deadline = std::chrono::steady_clock::now() + kDeadlockGuard;
    while (!destroyed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(destroyed());
    EXPECT_TRUE(watch.expired());
    std::lock_guard lock(log->mutex);
    EXPECT_EQ(log->destroyedOn, queueThread);
}

}  // namespace
}  // namespace hummingtide
