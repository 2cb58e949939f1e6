#include "core/helper_core.h"
#include "loopback_client.h"
#include "platform/system.h"
#include "support/fake_spotify_player.h"
#include "support/private_session_bus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace hummingtide::testing {
namespace {

// The whole request path with the platform query: socket, exchange, playback queue, D-Bus, and
// back.
TEST(PlaybackOverBus, AnswersWhatTheStandInPlayerPlays) {
    PrivateSessionBus bus;
    FakeSpotifyPlayer player;
    launchPlaying(player, spotifyTrackMetadata("3bFK2QfhBXfq0kbqmHjD1K", "Hoppípolla",
                                               {"Sigur Rós"}, "Takk...", 268000000));

    HelperCore core(makeSystem()->playerAccess(), {.port = 0});
    ASSERT_TRUE(core.serve());

    const std::string response = exchange(core.server()->port(), "GET /playback HTTP/1.1\r\n\r\n");
    ASSERT_EQ(statusOf(response), 200) << response;
    EXPECT_NE(
        response.find("\r\nContent-Length: " + std::to_string(bodyOf(response).size()) + "\r\n"),
        std::string::npos);
    const auto playback = nlohmann::json::parse(bodyOf(response)).at("playback");
    EXPECT_EQ(playback.at("id"), "spotify:track:3bFK2QfhBXfq0kbqmHjD1K");
    EXPECT_EQ(playback.at("name"), "Hoppípolla");
    EXPECT_EQ(playback.at("artists"), "Sigur Rós");
    EXPECT_EQ(playback.at("durationMs"), 268000);
    EXPECT_EQ(playback.at("isPlaying"), true);
    EXPECT_EQ(playback.at("artUrl"), "https://i.scdn.co/image/3bFK2QfhBXfq0kbqmHjD1K");
    EXPECT_TRUE(playback.at("explicit").is_null());

    player.quit();
    EXPECT_EQ(bodyOf(exchange(core.server()->port(), "GET /playback HTTP/1.1\r\n\r\n")),
              R"({"playback":null,"reason":"notRunning"})");
}

}  // namespace
}  // namespace hummingtide::testing
