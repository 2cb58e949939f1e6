#include "playback/playback_service.h"

#include "support/holds_within.h"
#include "support/stand_in_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace hummingtide::testing {
namespace {

constexpr auto kDeadlockGuard = std::chrono::seconds(10);

PlayerReply namedTrack(const std::string& name) {
    return trackReply({.id = "spotify:track:" + name, .name = name});
}

StandInPlayer::Step answer(PlayerAnswer reply) {
    return [reply] { return reply; };
}

StandInPlayer::Step answer(PlayerReply reply) {
    return answer(PlayerAnswer::of(std::move(reply)));
}

const PlayerAnswer kFailed = PlayerAnswer::none(NoPlaybackReason::unreadable);

std::optional<PlaybackSnapshot> readOnce(PlaybackService& service) {
    std::promise<std::optional<PlaybackSnapshot>> result;
    service.getPlayback(
        [&result](const PlaybackReading& reading) { result.set_value(reading.value); });
    auto future = result.get_future();
    EXPECT_EQ(future.wait_for(kDeadlockGuard), std::future_status::ready);
    return future.get();
}

// A reply that waits until the test opens its gate, so that the test can act while a reading runs.
struct Gate {
    std::promise<void> opener;
    std::shared_future<void> opened = opener.get_future().share();

    StandInPlayer::Step answerOnceOpen(PlayerAnswer reply) const {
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
        return [this, request = std::move(request), &service](const PlaybackReading& reading) {
            const std::optional<PlaybackSnapshot>& s = reading.value;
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

TEST(PlaybackServiceTest, RequestsMadeWhileAReadingRunsAreAnsweredByTheNextReadingInOrder) {
    StandInPlayer player;
    Gate gate;
    player.answerInTurn({gate.answerOnceOpen(PlayerAnswer::of(namedTrack("first"))),
                         answer(namedTrack("second")), answer(namedTrack("third"))});
    auto service = PlaybackService::create(player.access());
    EXPECT_EQ(service->queue().label(), "app.hummingtide.helper.playback");
    Answers answers;

    EXPECT_EQ(service->getPlayback(answers.record("a", *service)), 1U);
    ASSERT_TRUE(holdsWithin([&] { return service->readingsStarted() == 1; }));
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
    EXPECT_EQ(player.readings(), 3);
    EXPECT_EQ(service->readingsStarted(), 3U);
    EXPECT_EQ(service->waitingRequests(), 0U);
    EXPECT_EQ(service->queuedReadings(), 0U);
}

TEST(PlaybackServiceTest,
     RequestsFromManyThreadsDuringAStallQueueOneReadingAndAreEachAnsweredOnce) {
    StandInPlayer player;
    Gate gate;
    player.answerInTurn({gate.answerOnceOpen(kFailed), answer(namedTrack("after"))});
    auto service = PlaybackService::create(player.access());
    Answers answers;
    service->getPlayback(answers.record("stalled", *service));
    ASSERT_TRUE(holdsWithin([&] { return service->readingsStarted() == 1; }));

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
    EXPECT_EQ(player.readings(), 2);
}

// Counts how many copies of a completion are alive, to tell a dropped completion from a kept one.
struct Witness {
    std::shared_ptr<int> token = std::make_shared<int>(0);
    bool dropped() const { return token.use_count() == 1; }
};

TEST(PlaybackServiceTest, StopDropsWaitingRequestsAndWaitsForTheRunningReading) {
    StandInPlayer player;
    Gate gate;
    player.answerInTurn({gate.answerOnceOpen(PlayerAnswer::of(namedTrack("running"))),
                         answer(namedTrack("never"))});
    auto service = PlaybackService::create(player.access());
    Answers answers;
    service->getPlayback(answers.record("running", *service));
    ASSERT_TRUE(holdsWithin([&] { return service->readingsStarted() == 1; }));
    Witness waiting;
    bool waitingCalled = false;
    service->getPlayback([&, token = waiting.token](auto) { waitingCalled = true; });

    // The gate opens only once stop() has begun (it drops the waiting request first), so stop()
    // must wait for the running reading.
    std::thread opener([&gate, &waiting] {
        holdsWithin([&waiting] { return waiting.dropped(); });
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
    EXPECT_EQ(player.readings(), 1);
    EXPECT_EQ(service->readingsStarted(), 1U);
}

TEST(PlaybackServiceTest, StopWithoutWaitingLeavesTheRunningReadingToFinishOnItsOwn) {
    StandInPlayer player;
    Gate gate;
    player.answerInTurn({gate.answerOnceOpen(PlayerAnswer::of(namedTrack("slow")))});
    auto service = PlaybackService::create(player.access());
    Answers answers;
    service->getPlayback(answers.record("running", *service));
    ASSERT_TRUE(holdsWithin([&] { return service->readingsStarted() == 1; }));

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

TEST(PlaybackServiceTest, ThePlayerIsAttachedToTheQueueOnceAndKeptThroughFailedReadings) {
    StandInPlayer player;
    player.answerInTurn(
        {answer(namedTrack("a")), answer(kFailed), answer(PlayerReply{}), answer(namedTrack("d"))});
    auto service = PlaybackService::create(player.access());
    EXPECT_EQ(player.attachments(), 0) << "nothing is asked of the player before a reading";

    EXPECT_EQ(readOnce(*service)->name, "a");
    EXPECT_FALSE(readOnce(*service));
    EXPECT_FALSE(readOnce(*service));
    EXPECT_EQ(readOnce(*service)->name, "d");
    EXPECT_EQ(player.attachments(), 1);
    EXPECT_EQ(player.readings(), 4);
    EXPECT_EQ(player.accessesDestroyed(), 0);
}

TEST(PlaybackServiceTest, ThrowsFromTheQueryOrACompletionLeaveNoSnapshotAndSkipNoCompletion) {
    StandInPlayer player;
    Gate gate;
    const StandInPlayer::Step throwOnceOpen = [opened = gate.opened]() -> PlayerAnswer {
        opened.wait();
        throw std::runtime_error("the player query broke");
    };
    player.answerInTurn({throwOnceOpen, answer(namedTrack("second")), answer(namedTrack("third"))});
    auto service = PlaybackService::create(player.access());
    Answers answers;
    std::atomic<int> throwingCalls = 0;
    const auto throwing = [&throwingCalls](const PlaybackReading&) {
        ++throwingCalls;
        throw std::runtime_error("the caller broke");
    };

    service->getPlayback(answers.record("a", *service));
    ASSERT_TRUE(holdsWithin([&] { return service->readingsStarted() == 1; }));
    // All wait for the second reading; two of them throw, in the middle and at the end.
    service->getPlayback(answers.record("b", *service));
    service->getPlayback(throwing);
    service->getPlayback(answers.record("c", *service));
    service->getPlayback(throwing);
    gate.open();
    ASSERT_TRUE(answers.waitFor(3));

    // The queue still runs readings, and they read the player.
    EXPECT_EQ(readOnce(*service)->name, "third");
    std::lock_guard lock(answers.mutex);
    EXPECT_EQ(answers.names, (std::vector<std::string>{"a:none", "b:second", "c:second"}));
    EXPECT_EQ(throwingCalls, 2);
    EXPECT_EQ(player.accessesDestroyed(), 0);
}

TEST(PlaybackServiceTest, ReceivedAtIsTheTimeTheReplyCameBack) {
    auto now = std::make_shared<std::atomic<double>>(1'000.0);
    StandInPlayer player;
    // The reply takes "long": the clock moves on while the player answers.
    auto slowReply = [now] {
        *now = 2'000.25;
        return PlayerAnswer::of(namedTrack("slow"));
    };
    player.answerInTurn({slowReply});
    auto service = PlaybackService::create(player.access(), [now] { return now->load(); });

    const std::optional<PlaybackSnapshot> snapshot = readOnce(*service);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->receivedAt, 2'000'250);
}

TEST(PlaybackServiceTest, SystemClockGivesThePresentInMilliseconds) {
    StandInPlayer player;
    player.answerWith(PlayerAnswer::of(namedTrack("now")));
    auto service = PlaybackService::create(player.access());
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
    StandInPlayer player;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    auto blockedReply = [opened] {
        opened.wait();
        return PlayerAnswer::of(namedTrack("late"));
    };
    player.answerInTurn({blockedReply});
    auto service = PlaybackService::create(player.access());
    std::thread::id queueThread;
    std::promise<std::optional<PlaybackSnapshot>> answered;
    service->getPlayback([&](const PlaybackReading& reading) {
        queueThread = std::this_thread::get_id();
        answered.set_value(reading.value);
    });
    std::weak_ptr<PlaybackService> watch = service;
    service.reset();
    EXPECT_FALSE(watch.expired()) << "an accepted request keeps the service alive";
    gate.set_value();

    auto result = answered.get_future();
    ASSERT_EQ(result.wait_for(kDeadlockGuard), std::future_status::ready);
    EXPECT_EQ(result.get()->name, "late");
    // The service, and with it the player access, goes away on the queue's own thread, which
    // cannot join itself; the destruction must finish all the same.
    ASSERT_TRUE(holdsWithin([&player] { return player.accessesDestroyed() == 1; }));
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(player.lastDestroyedOn(), queueThread);
}

}  // namespace
}  // namespace hummingtide::testing
