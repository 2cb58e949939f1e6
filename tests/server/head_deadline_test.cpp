#include "loopback_client.h"
#include "playback/playback_service.h"
#include "server/local_playback_server.h"
#include "support/stand_in_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace hummingtide::testing {
namespace {

// A server whose head deadline is short enough for a test.
class HeadDeadlineTest : public ::testing::Test {
  protected:
    static constexpr std::chrono::milliseconds kDeadline{1000};

    void TearDown() override { player.release(); }

    std::uint16_t port() const { return server->port(); }

    StandInPlayer player;
    std::shared_ptr<PlaybackService> playback = PlaybackService::create(player.factory());
    std::unique_ptr<LocalPlaybackServer> server = [this] {
        auto made = std::make_unique<LocalPlaybackServer>(playback, 0, kDeadline);
        made->start();
        return made;
    }();
};

TEST_F(HeadDeadlineTest, ASilentConnectionIsClosedUnanswered) {
    LoopbackClient silent(port());
    EXPECT_EQ(silent.readUntilClosed(10 * kDeadline), std::optional<std::string>(""));
}

TEST_F(HeadDeadlineTest, AConnectionThatTricklesItsHeadIsClosedUnanswered) {
    LoopbackClient trickling(port());
    const std::string head = "GET /health HTTP/1.1\r\nUser-Agent: " + std::string(200, 'x');
    std::size_t sent = 0;
    // Each byte comes well within the deadline; the head as a whole never does.
    try {
        while (sent < head.size() && trickling.staysQuietFor(kDeadline / 8)) {
            trickling.send(head.substr(sent, 1));
            ++sent;
        }
    } catch (const std::system_error&) {
        // The server closed while a byte was on its way.
    }
    EXPECT_LT(sent, head.size()) << "the connection outlived its deadline";
    EXPECT_GT(sent, 2U);
    EXPECT_EQ(trickling.readUntilClosed(10 * kDeadline), std::optional<std::string>(""));
    EXPECT_EQ(player.readings(), 0);
}

TEST_F(HeadDeadlineTest, AHeadCompletedInTimeIsAnsweredAndMayWaitForItsReadingPastTheDeadline) {
    LoopbackClient health(port());
    health.send("GET /health HTTP/1.1\r\n");
    std::this_thread::sleep_for(kDeadline / 4);
    health.send("Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(statusOf(health.readUntilClosed().value_or("")), 200);

    // Once the head is complete the deadline no longer applies: the answer may take longer.
    player.hold();
    LoopbackClient playbackClient(port());
    playbackClient.send("GET /playback HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(player.waitForReadings(1));
    EXPECT_TRUE(playbackClient.staysQuietFor(2 * kDeadline));
    player.release();
    EXPECT_EQ(bodyOf(playbackClient.readUntilClosed().value_or("")), R"({"playback":null})");
}

}  // namespace
}  // namespace hummingtide::testing
