#include "playback/playback_service.h"

#include "support/reply_items.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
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

// A reply that waits until the test opens its gate, so that the test can act while a reading runs.
struct Gate {
    std::promise<void> opener;
    std::shared_future<void> opened = opener.get_future().share();

    ScriptedQuery::Step answerOnceOpen(std::optional<PlayerReply> reply) const {
        return [opened = opened, reply] {
            opened.wait();
            return reply;
        };
    }
    void open() { opener.set_value(); }
};

// What the completions saw, in the order they ran.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> names;  // "request:track"
    std::vector<bool> onQueue;
    std::vector<std::thread::id> threads;

    PlaybackService::Completion record(std::string request, const PlaybackService& service) {
        return [this, request = std::move(request), &service](std::optional<PlaybackSnapshot> s) {
            std::lock_guard lock(mutex);
            names.push_back(request + ":" + (s ? s->name : "none"));
            onQueue.push_back(service.queue().isCurrent());
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        };
    }

    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kDeadlockGuard, [&] { return names.size() >= count; });
    }
};

// Polls a condition that another thread makes true; false when it does not happen in time.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadlockGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(PlaybackServiceTest, RequestsMadeWhileAReadingRunsAreAnsweredByTheNextReadingInOrder) {
    auto log = std::make_shared<QueryLog>();
    Gate gate;
    auto service = PlaybackService::create(
        factory(log, {gate.answerOnceOpen(trackReply("first")), answer(trackReply("second")),
                      answer(trackReply("third"))}));
    EXPECT_EQ(service->queue().label(), "app.hummingtide.helper.playback");
    Answers answers;

    EXPECT_EQ(service->getPlayback(answers.record("a", *service)), 1U);
    ASSERT_TRUE(eventually([&] { return service->readingsStarted() == 1; }));
    // The player now answers "first" as soon as the gate opens; these come too late for it.
    EXPECT_EQ(service->getPlayback(answers.record("b", *service)), 2U);
    EXPECT_EQ(service->getPlayback(answers.record("c", *service)), 2U);
    EXPECT_EQ(service->getPlayback(answers.record("d", *service)), 2U);
    EXPECT_EQ(service->waitingRequests(), 3U);
    EXPECT_EQ(service->queuedReadings(), 1U);
    gate.open();
    ASSERT_TRUE(answers.waitFor(4));

    EXPECT_EQ(service->getPlayback(answers.record("e", *service)), 3U);
    ASSERT_TRUE(answers.waitFor(5));

    std::lock_guard lock(answers.mutex);
    EXPECT_EQ(answers.names,
              (std::vector<std::string>{"a:first", "b:second", "c:second", "d:second", "e:third"}));
    EXPECT_EQ(answers.onQueue, std::vector<bool>(5, true));
    EXPECT_NE(answers.threads[0], std::this_thread::get_id());
    EXPECT_EQ(std::set<std::thread::id>(answers.threads.begin(), answers.threads.end()).size(), 1U);
    EXPECT_EQ(log->executed, 3);
    EXPECT_EQ(service->readingsStarted(), 3U);
    EXPECT_EQ(service->waitingRequests(), 0U);
    EXPECT_EQ(service->queuedReadings(), 0U);
}

TEST(PlaybackServiceTest,
     RequestsFromManyThreadsDuringAStallQueueOneReadingAndAreEachAnsweredOnce) {
    auto log = std::make_shared<QueryLog>();
    Gate gate;
    auto service = PlaybackService::create(
        factory(log, {gate.answerOnceOpen(std::nullopt), answer(trackReply("after"))}));
    Answers answers;
    service->getPlayback(answers.record("stalled", *service));
    ASSERT_TRUE(eventually([&] { return service->readingsStarted() == 1; }));

    constexpr int kThreads = 4;
    constexpr int kRequestsPerThread = 50;
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kRequestsPerThread; ++i) {
                service->getPlayback(answers.record(std::to_string(t), *service));
                EXPECT_LE(service->queuedReadings(), 1U);
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(service->waitingRequests(), std::size_t{kThreads * kRequestsPerThread});
    EXPECT_EQ(service->queuedReadings(), 1U);
    EXPECT_EQ(service->readingsStarted(), 1U);

    gate.open();
    ASSERT_TRUE(answers.waitFor(1 + kThreads * kRequestsPerThread));
    std::lock_guard lock(answers.mutex);
    ASSERT_EQ(answers.names.size(), std::size_t{1 + kThreads * kRequestsPerThread});
    EXPECT_EQ(answers.names.front(), "stalled:none");
    std::map<std::string, int> perCaller;
    for (std::size_t i = 1; i < answers.names.size(); ++i) {
        const std::string& name = answers.names[i];
        EXPECT_TRUE(name.ends_with(":after")) << name;
        ++perCaller[name];
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(perCaller[std::to_string(t) + ":after"], kRequestsPerThread);
    }
    EXPECT_EQ(log->executed, 2);
}

// Counts how many copies of a completion are alive, to tell a dropped completion from a kept one.
struct Witness {
    std::shared_ptr<int> token = std::make_shared<int>(0);
    bool dropped() const { return token.use_count() == 1; }
};

TEST(PlaybackServiceTest, StopDropsWaitingRequestsAndWaitsForTheRunningReading) {
    auto log = std::make_shared<QueryLog>();
    Gate gate;
    auto service = PlaybackService::create(
        factory(log, {gate.answerOnceOpen(trackReply("running")), answer(trackReply("never"))}));
    Answers answers;
    service->getPlayback(answers.record("running", *service));
    ASSERT_TRUE(eventually([&] { return service->readingsStarted() == 1; }));
    Witness waiting;
    bool waitingCalled = false;
    service->getPlayback([&, token = waiting.token](auto) { waitingCalled = true; });

    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.open();
    });
    service->stop(true);
    {
        // Stop returned only after the running reading had answered.
        std::lock_guard lock(answers.mutex);
        EXPECT_EQ(answers.names, std::vector<std::string>{"running:running"});
    }
    opener.join();
    EXPECT_TRUE(waiting.dropped());
    Witness late;
    service->getPlayback([&, token = late.token](auto) { waitingCalled = true; });
    EXPECT_TRUE(late.dropped());

    service->stop(true);  // an idle queue: returns at once
    EXPECT_FALSE(waitingCalled);
    EXPECT_EQ(log->executed, 1);
    EXPECT_EQ(service->readingsStarted(), 1U);
}

TEST(PlaybackServiceTest, StopWithoutWaitingLeavesTheRunningReadingToFinishOnItsOwn) {
    auto log = std::make_shared<QueryLog>();
    Gate gate;
    auto service = PlaybackService::create(factory(log, {gate.answerOnceOpen(trackReply("slow"))}));
    Answers answers;
    service->getPlayback(answers.record("running", *service));
    ASSERT_TRUE(eventually([&] { return service->readingsStarted() == 1; }));

    service->stop(false);  // would never return if it waited: the gate is still closed
    {
        std::lock_guard lock(answers.mutex);
        EXPECT_TRUE(answers.names.empty());
    }
    gate.open();
    ASSERT_TRUE(answers.waitFor(1));
    std::lock_guard lock(answers.mutex);
    EXPECT_EQ(answers.names, std::vector<std::string>{"running:slow"});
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
