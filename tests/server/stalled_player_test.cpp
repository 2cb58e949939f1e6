#include "core/helper_core.h"
#include "loopback_client.h"
#include "platform/linux/bus_connector.h"
#include "platform/linux/mpris_player_query.h"
#include "support/bus_monitor.h"
#include "support/fake_spotify_player.h"
#include "support/holds_within.h"
#include "support/private_session_bus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hummingtide::testing {
namespace {

constexpr std::chrono::milliseconds kCallTimeLimit{300};
// How soon a player known not to answer is asked again.
constexpr std::chrono::milliseconds kSilentPlayerRetry{1'000};
constexpr auto kNotAnswering = R"({"playback":null,"reason":"notAnswering"})";
constexpr auto kPlaybackRequest = "GET /playback HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// The request path with the platform's MPRIS query, a short call time limit and a stand-in
// player that can freeze.
class StalledPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        launchPlaying(player, spotifyTrackMetadata("3bFK2QfhBXfq0kbqmHjD1K", "Hoppípolla",
                                                   {"Sigur Rós"}, "Takk...", 268000000));
        ASSERT_TRUE(core.serve());
    }

    std::string playbackIdNow() {
        const auto body =
            nlohmann::json::parse(bodyOf(exchange(server().port(), kPlaybackRequest)));
        return body.at("playback").is_null() ? "null" : body.at("playback").at("id");
    }

    PrivateSessionBus bus;
    FakeSpotifyPlayer player;
    HelperCore core{makeMprisPlayerAccess(sessionBusAddressFromEnvironment(), kCallTimeLimit),
                    {.port = 0, .silentPlayerRetry = kSilentPlayerRetry}};
    PlaybackService& playback = core.playback();
    LocalPlaybackServer& server() { return *core.server(); }
};

TEST_F(StalledPlayerTest, RequestsAndTicksDuringAFreezeAreAnsweredWithoutPilingUpReadings) {
    ASSERT_EQ(playbackIdNow(), "spotify:track:3bFK2QfhBXfq0kbqmHjD1K");
    const PlaybackService::ReadingNumber before = playback.readingsStarted();

    player.setHolding(true);
    std::future<std::string> first = std::async(
        std::launch::async, [this] { return exchange(server().port(), kPlaybackRequest); });
    ASSERT_TRUE(player.waitForHeldCall(std::chrono::seconds(10)));

    // While that reading hangs in the player: many pages and the window's ticks ask at once.
    constexpr int kPages = 24;
    constexpr int kTicks = 5;
    std::vector<std::unique_ptr<LoopbackClient>> pages;
    for (int i = 0; i < kPages; ++i) {
        pages.push_back(std::make_unique<LoopbackClient>(server().port()));
        pages.back()->send(kPlaybackRequest);
    }
    std::atomic<int> ticksWithoutSnapshot = 0;
    for (int i = 0; i < kTicks; ++i) {
        playback.getPlayback(
            [&](const PlaybackReading& reading) { ticksWithoutSnapshot += reading.value ? 0 : 1; });
    }
    // Normally all of them wait for the second reading while the first still hangs; on a slow
    // machine the second may have taken some and the rest wait for a third. Never is more than
    // one reading queued.
    std::size_t mostQueued = 0;
    ASSERT_TRUE(holdsWithin([&] {
        mostQueued = std::max(mostQueued, playback.queuedReadings());
        return playback.waitingRequests() == kPages + kTicks ||
               playback.readingsStarted() > before + 1;
    }));
    EXPECT_LE(mostQueued, 1U);

    // /health does not wait for the player.
    EXPECT_EQ(statusOf(exchange(server().port(), "GET /health HTTP/1.1\r\n\r\n")), 200);

    EXPECT_EQ(bodyOf(first.get()), kNotAnswering);
    for (auto& page : pages) {
        EXPECT_EQ(bodyOf(page->readUntilClosed().value_or("")), kNotAnswering);
    }
    ASSERT_TRUE(holdsWithin([&] { return ticksWithoutSnapshot == kTicks; }));
    EXPECT_LE(playback.readingsStarted() - before, 3U);
    EXPECT_EQ(playback.queuedReadings(), 0U);

    // Known not to answer, the player is not asked again at once: readings say so without
    // waiting. Once it answers again, it is read within the retry interval.
    player.setHolding(false);
    const auto thawed = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        holdsWithin([&] { return playbackIdNow() == "spotify:track:3bFK2QfhBXfq0kbqmHjD1K"; },
                    std::chrono::seconds(10), std::chrono::milliseconds(100)));
    EXPECT_LE(std::chrono::steady_clock::now() - thawed, kSilentPlayerRetry + kCallTimeLimit * 2);
}

// A player known not to answer is not waited for again by every request: they are answered at
// once, and one reading each retry interval asks the player.
TEST_F(StalledPlayerTest, WhileThePlayerIsKnownNotToAnswerRequestsAreAnsweredAtOnce) {
    ASSERT_EQ(playbackIdNow(), "spotify:track:3bFK2QfhBXfq0kbqmHjD1K");
    player.setHolding(true);
    EXPECT_EQ(bodyOf(exchange(server().port(), kPlaybackRequest)), kNotAnswering);
    BusMonitor monitor(bus.address());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bodyOf(exchange(server().port(), kPlaybackRequest)), kNotAnswering);
    }
    EXPECT_FALSE(monitor.nextCall("GetAll", std::chrono::milliseconds(200)).has_value())
        << "the frozen player was asked again within the retry interval";

    // An announcement from the player lets the next reading ask it at once.
    player.setHolding(false);
    player.next();
    ASSERT_TRUE(holdsWithin([&] { return playbackIdNow() != "null"; }, kSilentPlayerRetry / 2,
                            std::chrono::milliseconds(20)));
}

// The session bus ends while a reading waits in the frozen player (the user's session is torn
// down, or the daemon restarts), and later a bus comes back at the same address.
TEST_F(StalledPlayerTest, ABusLostDuringAReadingFailsItAndABusBackAtTheSameAddressIsReadAgain) {
    ASSERT_EQ(playbackIdNow(), "spotify:track:3bFK2QfhBXfq0kbqmHjD1K");

    player.setHolding(true);
    std::future<std::string> during = std::async(
        std::launch::async, [this] { return exchange(server().port(), kPlaybackRequest); });
    ASSERT_TRUE(player.waitForHeldCall(std::chrono::seconds(10)));
    bus.stop();

    EXPECT_EQ(statusOf(exchange(server().port(), "GET /health HTTP/1.1\r\n\r\n")), 200);
    EXPECT_EQ(bodyOf(during.get()), R"({"playback":null,"reason":"notRunning"})");
    // Without a bus every reading fails, and the server goes on answering.
    EXPECT_EQ(playbackIdNow(), "null");
    EXPECT_EQ(statusOf(exchange(server().port(), "GET /health HTTP/1.1\r\n\r\n")), 200);

    bus.restart();
    FakeSpotifyPlayer restarted;
    launchPlaying(restarted, spotifyTrackMetadata("6eTGxxQxiTFE6LfZHC33Wm", "Hoppípolla",
                                                  {"Sigur Rós"}, "Takk...", 268000000));
    EXPECT_EQ(playbackIdNow(), "spotify:track:6eTGxxQxiTFE6LfZHC33Wm");
}

}  // namespace
}  // namespace hummingtide::testing
