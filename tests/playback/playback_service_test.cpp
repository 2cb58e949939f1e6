#include "playback/playback_service.h"

#include "support/stand_in_player.h"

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

namespace hummingtide::testing {
namespace {

constexpr auto kDeadlockGuard = std::chrono::seconds(10);

PlayerReply namedTrack(const std::string& name) {
    return trackReply({.id = "spotify:track:" + name, .name = name});
}

StandInPlayer::Step answer(std::optional<PlayerReply> reply) {
    return [reply] { return reply; };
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
    StandInPlayer player;
    player.answerInTurn({answer(namedTrack("first")), answer(namedTrack("second"))});
    auto service = PlaybackService::create(player.factory());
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
    EXPECT_EQ(player.readings(), 2);
}

TEST(PlaybackServiceTest, TheQueryIsMadeOnceAndReused) {
    StandInPlayer player;
    player.answerInTurn({answer(namedTrack("a")), answer(PlayerReply{}), answer(namedTrack("c"))});
    auto service = PlaybackService::create(player.factory());

    EXPECT_EQ(readOnce(*service)->name, "a");
    EXPECT_FALSE(readOnce(*service));
    EXPECT_EQ(readOnce(*service)->name, "c");
    EXPECT_EQ(player.queriesMade(), 1);
    EXPECT_EQ(player.readings(), 3);
}

TEST(PlaybackServiceTest, AFailedMakeIsRetriedByTheNextReading) {
    StandInPlayer player;
    player.answerInTurn({answer(namedTrack("a"))});
    player.failNextMakes(2);
    auto service = PlaybackService::create(player.factory());

    EXPECT_FALSE(readOnce(*service));
    EXPECT_FALSE(readOnce(*service));
    EXPECT_EQ(player.readings(), 0);
    EXPECT_EQ(readOnce(*service)->name, "a");
    EXPECT_EQ(player.queriesMade(), 3);
}

TEST(PlaybackServiceTest, AFailedExecutionKeepsTheQuery) {
    StandInPlayer player;
    player.answerInTurn({answer(std::nullopt), answer(namedTrack("after"))});
    auto service = PlaybackService::create(player.factory());

    EXPECT_FALSE(readOnce(*service));
    EXPECT_EQ(readOnce(*service)->name, "after");
    EXPECT_EQ(player.queriesMade(), 1);
    EXPECT_EQ(player.queriesDestroyed(), 0);
}

TEST(PlaybackServiceTest, ReceivedAtIsTheTimeTheReplyCameBack) {
    auto now = std::make_shared<std::atomic<double>>(1'000.0);
    StandInPlayer player;
    // The reply takes "long": the clock moves on while the player answers.
    auto slowReply = [now] {
        *now = 2'000.25;
        return std::optional(namedTrack("slow"));
    };
    player.answerInTurn({slowReply});
    auto service = PlaybackService::create(player.factory(), [now] { return now->load(); });

    const std::optional<PlaybackSnapshot> snapshot = readOnce(*service);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->receivedAt, 2'000'250);
}

TEST(PlaybackServiceTest, SystemClockGivesThePresentInMilliseconds) {
    StandInPlayer player;
    player.answerWith(namedTrack("now"));
    auto service = PlaybackService::create(player.factory());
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
        return std::optional(namedTrack("late"));
    };
    player.answerInTurn({blockedReply});
    auto service = PlaybackService::create(player.factory());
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
    auto destroyed = [&player] { return player.queriesDestroyed() == 1; };
    const auto deadline = std::chrono::steady_clock::now() + kDeadlockGuard;
    while (!destroyed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(destroyed());
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(player.lastDestroyedOn(), queueThread);
}

}  // namespace
}  // namespace hummingtide::testing
