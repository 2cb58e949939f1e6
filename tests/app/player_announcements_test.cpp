// The whole window path over a real private bus: the platform's MPRIS query, its announcements
// and the stand-in player, which counts every reading and announces every change.

#include "launched_helper.h"
#include "platform/system.h"
#include "support/fake_spotify_player.h"
#include "support/private_session_bus.h"

#include <QPushButton>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

MprisMetadata track(const std::string& id, const std::string& title, const std::string& artist) {
    return spotifyTrackMetadata(id, title, {artist}, "Album", 200'000'000);
}

// CPU time the playback queues of this process have used so far, in nanoseconds.
std::uint64_t playbackQueueCpuNs() {
    std::uint64_t used = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "helper.playback") {
            continue;
        }
        std::ifstream schedstat(task.path() / "schedstat");
        std::uint64_t ns = 0;
        schedstat >> ns;
        used += ns;
    }
    return used;
}

class PlayerAnnouncementsTest : public LaunchedHelper {
  protected:
    void SetUp() override {
        player.emplace();
        player->setPlaylist({track("1111111111111111111111", "First", "Band"),
                             track("2222222222222222222222", "Second", "Band"),
                             track("3333333333333333333333", "Third", "Band")});
        player->setPlaybackStatus("Playing");
    }

    void TearDown() override {
        delegate.reset();
        player.reset();
        LaunchedHelper::TearDown();
    }

    // The delegate with the platform's query and announcements, reading the stand-in.
    void launchOnTheBus() {
        AppEnvironment environment = fakeEnvironment(fakes);
        environment.player = makeSystem()->playerAccess();
        // A real player's change comes as a few signals; the reading after them is the one that
        // surely sees all of it, so the burst runs out by itself here.
        environment.core.watching.burstTimer = LoopTimer::onLoop;
        delegate = std::make_unique<AppDelegate>(std::move(environment));
        launch();
    }

    // The player first, then the delegate; true once the song line shows the player's track.
    bool launchShowingTheFirstTrack() {
        player->launch();
        launchOnTheBus();
        return songLineBecomes(QStringLiteral("Band\nFirst"));
    }

    PrivateSessionBus bus;
    std::optional<FakeSpotifyPlayer> player;
};

TEST_F(PlayerAnnouncementsTest, AnAnnouncedChangeReachesTheSongLineAtOnce) {
    ASSERT_TRUE(launchShowingTheFirstTrack());

    player->next();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Band\nSecond")));
    player->setPlaybackStatus("Paused");
    player->next();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Band\nThird")));
}

TEST_F(PlayerAnnouncementsTest, APlayerThatStartsOrQuitsWhileShownIsPickedUpAtOnce) {
    launchOnTheBus();
    ASSERT_TRUE(processEventsUntil([this] { return watchingWindow(); }));
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Open Spotify and play something")));

    player->launch();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Band\nFirst")));
    player->quit();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Open Spotify and play something")));
    player->launch();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Band\nFirst")));
}

TEST_F(PlayerAnnouncementsTest, WithoutAnnouncementsTheConfirmingReadingStillCatchesAChange) {
    player->setAnnouncing(false);
    ASSERT_TRUE(launchShowingTheFirstTrack());
    player->next();
    // Nothing said, nothing read: until the confirming interval has run out.
    EXPECT_FALSE(songLineBecomes(QStringLiteral("Band\nSecond"), 300ms));
    ASSERT_TRUE(fakes.confirming.runOut(delegate->core().playback().queue()));
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Band\nSecond")));
}

TEST_F(PlayerAnnouncementsTest, OffScreenAnnouncementsReadNothing) {
    ASSERT_TRUE(launchShowingTheFirstTrack());
    window().findChild<QPushButton*>(QStringLiteral("hideButton"))->click();
    processEventsUntil([] { return false; }, 300ms);
    const int readings = player->metadataReads();

    for (int i = 0; i < 5; ++i) {
        player->next();
        player->setPositionUs(1'000'000);
    }
    player->quit();
    player->launch();
    // Time for the signals to cross the bus and be heard: their delivery is what is waited for.
    processEventsUntil([] { return false; }, 1s);
    EXPECT_EQ(player->metadataReads(), readings);
    EXPECT_FALSE(fakes.confirming.waiting());

    // Shown again, the window reads at once what plays now.
    delegate->showWindow();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Band\nThird")));
}

TEST_F(PlayerAnnouncementsTest, ABusLostWhileWatchedLeavesTheQueueAsleep) {
    ASSERT_TRUE(launchShowingTheFirstTrack());
    player.reset();
    bus.stop();
    EXPECT_TRUE(songLineBecomes(QStringLiteral("Open Spotify and play something")));

    // A descriptor still watched after its bus hung up would have the queue spin on it.
    const std::uint64_t before = playbackQueueCpuNs();
    const auto started = std::chrono::steady_clock::now();
    processEventsUntil([] { return false; }, 1500ms);
    const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - started);
    EXPECT_LT(playbackQueueCpuNs() - before, static_cast<std::uint64_t>(spent.count()) / 4);
}

}  // namespace
}  // namespace hummingtide::testing
