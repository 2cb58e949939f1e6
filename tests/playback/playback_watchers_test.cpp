#include "playback/playback_watchers.h"

#include "support/manual_loop_timer.h"
#include "support/stand_in_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kGuard = 10s;
// The readings a burst costs do not depend on its length: the tests move the watchers' clock.
constexpr auto kBurst = 50ms;

// What one watcher was given, in order: the track names, "none" for no snapshot.
class Received {
  public:
    PlaybackWatchers::Delivery delivery() {
        return [this](const PlaybackReading& reading) {
            std::lock_guard lock(mutex_);
            names_.push_back(reading.value ? reading.value->name : "none");
            changed_.notify_all();
        };
    }

    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGuard, [&] { return names_.size() >= count; });
    }

    std::vector<std::string> names() {
        std::lock_guard lock(mutex_);
        return names_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> names_;
};

// The watchers' clock, which moves only when a test moves it: announcements belong to one burst
// until then, however long the machine takes.
class ManualClock {
  public:
    WatchTiming::Clock source() const {
        return [ticks = ticks_] {
            return std::chrono::steady_clock::time_point(
                std::chrono::steady_clock::duration(ticks->load()));
        };
    }
    void advance(std::chrono::steady_clock::duration by) { *ticks_ += by.count(); }

  private:
    std::shared_ptr<std::atomic<std::chrono::steady_clock::rep>> ticks_ =
        std::make_shared<std::atomic<std::chrono::steady_clock::rep>>(1'000'000'000);
};

class PlaybackWatchersTest : public ::testing::Test {
  protected:
    void TearDown() override {
        player.release();
        watchers->stop();
        // Once the last reading is over, nothing queued holds the service: it and its thread end
        // with the test, not on that thread after it.
        playback->stop(/*waitForRunningReading=*/true);
    }

    // Runs out the confirming timer and waits for the reading it asks for to be delivered.
    bool confirmOnce(Received& watcher) {
        const std::size_t before = watcher.names().size();
        return confirming.runOut(playback->queue()) && watcher.waitFor(before + 1);
    }

    ManualClock clock;
    // Confirming readings come only when a test runs the timer out.
    ManualLoopTimer confirming;
    StandInPlayer player;
    std::shared_ptr<PlaybackService> playback = PlaybackService::create(player.access());
    std::shared_ptr<PlaybackWatchers> watchers =
        PlaybackWatchers::create(playback, {.announcementBurst = kBurst,
                                            .clock = clock.source(),
                                            .confirmingTimer = confirming.timers()});
};

TEST_F(PlaybackWatchersTest, TheWindowIsReadWhenItComesOnScreenAndOnAnnouncementsOnlyWhileThere) {
    player.play({.name = "Song"});
    player.announce();
    playback->queue().drain();
    EXPECT_EQ(player.readings(), 0) << "nobody watches";

    Received window;
    watchers->watchWindow(window.delivery());
    ASSERT_TRUE(window.waitFor(1));
    watchers->watchWindow(window.delivery());  // already watched: nothing more
    playback->queue().drain();
    EXPECT_EQ(player.readings(), 1);

    player.play({.name = "Next"});
    player.announce();  // the player's own path, through the service
    ASSERT_TRUE(window.waitFor(2));
    EXPECT_EQ(window.names(), (std::vector<std::string>{"Song", "Next"}));

    watchers->unwatchWindow();
    EXPECT_FALSE(watchers->watchingWindow());
    clock.advance(2 * kBurst);  // past the burst, where an announcement would read
    player.announce();
    playback->queue().drain();
    EXPECT_EQ(player.readings(), 2);
}

TEST_F(PlaybackWatchersTest, EveryWatcherGetsTheReadingAnAnnouncementBrings) {
    player.play({.name = "Song"});
    Received window;
    Received firstStream;
    Received secondStream;
    // All three come while the playback queue is busy, so no reading has started in between:
    // they take the same first reading.
    std::promise<void> busy;
    playback->queue().post([done = busy.get_future().share()] { done.wait(); });
    watchers->watchWindow(window.delivery());
    watchers->watchStream(firstStream.delivery());
    watchers->watchStream(secondStream.delivery());
    busy.set_value();
    ASSERT_TRUE(secondStream.waitFor(1));
    ASSERT_TRUE(firstStream.waitFor(1));
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(player.readings(), 1);

    player.play({.name = "Next"});
    watchers->announce();
    ASSERT_TRUE(secondStream.waitFor(2));
    ASSERT_TRUE(firstStream.waitFor(2));
    ASSERT_TRUE(window.waitFor(2));
    EXPECT_EQ(player.readings(), 2);
    for (Received* watcher : {&window, &firstStream, &secondStream}) {
        EXPECT_EQ(watcher->names(), (std::vector<std::string>{"Song", "Next"}));
    }
}

// However fast the player answers, the announcements of one change are read twice at most: at
// the first, and once after the rest.
TEST_F(PlaybackWatchersTest, ABurstOfAnnouncementsCostsAtMostTwoReadings) {
    player.play({.name = "Song"});
    Received window;
    watchers->watchWindow(window.delivery());
    ASSERT_TRUE(window.waitFor(1));  // coming on screen
    std::thread([this] {
        for (int i = 0; i < 100; ++i) {
            player.announce();
        }
    }).join();
    // The burst's reading after the rest is the last thing asked for: once it has come and the
    // queue is idle, nothing more can.
    ASSERT_TRUE(window.waitFor(3));
    playback->queue().drain();
    EXPECT_EQ(player.readings(), 3);
    EXPECT_EQ(window.names(), (std::vector<std::string>{"Song", "Song", "Song"}));

    // A burst while the player is slow: the reading after it waits for the one that runs.
    clock.advance(2 * kBurst);
    player.hold();
    player.announce();
    ASSERT_TRUE(player.waitForReadings(4));  // held in the player
    for (int i = 0; i < 50; ++i) {
        player.announce();
    }
    // The burst's timer runs on the playback queue, which the held reading keeps busy: the reading
    // after the burst is asked for once that one is over.
    player.release();
    ASSERT_TRUE(window.waitFor(5));
    playback->queue().drain();
    EXPECT_EQ(player.readings(), 5);
}

// A stream's first event must say what plays after it was opened, never what an older reading
// found.
TEST_F(PlaybackWatchersTest, AStreamsFirstReadingStartsAfterItOpens) {
    Received window;
    std::promise<void> opener;
    std::shared_future<void> opened = opener.get_future().share();
    player.answerInTurn({[opened] {
                             opened.wait();
                             return PlayerAnswer::of(trackReply({.name = "Before"}));
                         },
                         [] { return PlayerAnswer::of(trackReply({.name = "After"})); }});
    watchers->watchWindow(window.delivery());
    ASSERT_TRUE(player.waitForReadings(1));

    Received stream;
    watchers->watchStream(stream.delivery());
    opener.set_value();
    ASSERT_TRUE(stream.waitFor(1));
    EXPECT_EQ(stream.names(), std::vector<std::string>{"After"});
    ASSERT_TRUE(window.waitFor(2));
    EXPECT_EQ(window.names(), (std::vector<std::string>{"Before", "After"}));
}

TEST_F(PlaybackWatchersTest, WatchersAreConfirmedOnlyWhileSomeoneWatches) {
    player.play({.name = "Song"});
    Received stream;
    const PlaybackWatchers::StreamId id = watchers->watchStream(stream.delivery());
    ASSERT_TRUE(stream.waitFor(1));
    for (int confirmation = 0; confirmation < 3; ++confirmation) {
        ASSERT_TRUE(confirmOnce(stream)) << "confirmation " << confirmation;
    }
    EXPECT_EQ(stream.names(), std::vector<std::string>(4, "Song"));
    EXPECT_EQ(player.readings(), 4);

    // Every reading is asked for by an announcement, a new watcher or the confirming timer; with
    // the timer called off and nobody watching, none is coming.
    watchers->unwatchStream(id);
    EXPECT_EQ(watchers->openStreams(), 0U);
    playback->queue().drain();
    EXPECT_FALSE(confirming.waiting());
    EXPECT_EQ(player.readings(), 4);

    // The window alone is confirmed as a stream is, and nothing is read once it has gone.
    Received window;
    watchers->watchWindow(window.delivery());
    ASSERT_TRUE(window.waitFor(1));
    ASSERT_TRUE(confirmOnce(window));
    watchers->unwatchWindow();
    playback->queue().drain();
    EXPECT_FALSE(confirming.waiting());
    EXPECT_EQ(player.readings(), 6);
}

TEST_F(PlaybackWatchersTest, NothingIsReadOrDeliveredOnceStopped) {
    player.play({.name = "Song"});
    Received window;
    Received stream;
    watchers->watchWindow(window.delivery());
    watchers->watchStream(stream.delivery());
    ASSERT_TRUE(stream.waitFor(1));
    ASSERT_TRUE(window.waitFor(1));
    playback->queue().drain();  // the reading's delivery has set the timer
    ASSERT_TRUE(confirming.waiting());

    watchers->stop();
    playback->queue().drain();
    EXPECT_FALSE(confirming.waiting());
    const int readingsWhenStopped = player.readings();
    // The window may have taken the stream's first reading too.
    const std::size_t windowGot = window.names().size();
    const std::size_t streamGot = stream.names().size();
    player.announce();
    EXPECT_FALSE(player.listening());
    watchers->watchStream(stream.delivery());
    playback->getPlayback([](const PlaybackReading&) {});  // read, not watched
    playback->queue().drain();
    EXPECT_EQ(player.readings(), readingsWhenStopped + 1);
    EXPECT_FALSE(confirming.waiting());
    EXPECT_EQ(watchers->openStreams(), 0U);
    EXPECT_EQ(window.names().size(), windowGot);
    EXPECT_EQ(stream.names().size(), streamGot);
}

}  // namespace
}  // namespace hummingtide::testing
