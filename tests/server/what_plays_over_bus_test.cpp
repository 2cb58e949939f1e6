// What Spotify really plays and why nothing shows, as the stand-in player sends it over a private
// bus and a page reads it from /playback: ads, podcast episodes, local files, old cover addresses,
// and the reason of every answer without a snapshot.

#include "contract_check.h"
#include "core/helper_core.h"
#include "loopback_client.h"
#include "platform/linux/bus_connector.h"
#include "platform/linux/mpris_player_query.h"
#include "support/fake_spotify_player.h"
#include "support/holds_within.h"
#include "support/private_session_bus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

nlohmann::json playbackAnswer(std::uint16_t port) {
    const std::string response = exchange(port, "GET /playback HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusOf(response), 200) << response;
    EXPECT_TRUE(conformsToContract("PlaybackAnswer", bodyOf(response)));
    return nlohmann::json::parse(bodyOf(response));
}

MprisMetadata metadata(const std::string& objectPath, std::uint64_t lengthUs) {
    return {{"mpris:trackid", sdbus::Variant(sdbus::ObjectPath(objectPath))},
            {"mpris:length", sdbus::Variant(lengthUs)}};
}

struct ShapeCase {
    const char* what;
    std::function<MprisMetadata()> sent;
    const char* kind;
    const char* name;
    const char* artists;
    const char* album;
    nlohmann::json artUrl;
};

class WhatPlaysOverBus : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(WhatPlaysOverBus, EachKindReachesThePageAsItIs) {
    const ShapeCase& c = GetParam();
    PrivateSessionBus bus;
    FakeSpotifyPlayer player;
    player.setMetadata(c.sent());
    player.setPlaybackStatus("Playing");
    player.launch();
    HelperCore core(makeMprisPlayerAccess(sessionBusAddressFromEnvironment()), {.port = 0});
    ASSERT_TRUE(core.serve());

    const nlohmann::json answer = playbackAnswer(core.server()->port());
    ASSERT_TRUE(answer.at("playback").is_object()) << answer.dump();
    const nlohmann::json& playback = answer.at("playback");
    EXPECT_EQ(playback.at("kind"), c.kind);
    EXPECT_EQ(playback.at("name"), c.name);
    EXPECT_EQ(playback.at("artists"), c.artists);
    EXPECT_EQ(playback.at("album"), c.album);
    EXPECT_EQ(playback.at("artUrl"), c.artUrl);
    EXPECT_FALSE(answer.contains("reason"));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, WhatPlaysOverBus,
    ::testing::Values(
        ShapeCase{"AdWithATitle",
                  [] {
                      MprisMetadata m = metadata("/com/spotify/ad/000000012c603a66", 30'000'000);
                      m["xesam:title"] = sdbus::Variant(std::string("Brand"));
                      m["xesam:artist"] = sdbus::Variant(std::vector<std::string>{"Brand"});
                      m["xesam:album"] = sdbus::Variant(std::string(""));
                      return m;
                  },
                  "ad", "Brand", "Brand", "", nullptr},
        ShapeCase{"AdWithoutATitle",
                  [] {
                      MprisMetadata m = metadata("/com/spotify/ad/000000012c603a66", 29'000'000);
                      m["xesam:title"] = sdbus::Variant(std::string(""));
                      m["xesam:artist"] = sdbus::Variant(std::vector<std::string>{""});
                      return m;
                  },
                  "ad", "", "", "", nullptr},
        // Some clients leave the title out of an ad altogether.
        ShapeCase{"AdWhoseTitleIsLeftOut",
                  [] {
                      MprisMetadata m = metadata("/com/spotify/ad/000000012c603a66", 29'000'000);
                      m["xesam:artist"] = sdbus::Variant(std::vector<std::string>{""});
                      return m;
                  },
                  "ad", "", "", "", nullptr},
        ShapeCase{"PodcastEpisode",
                  [] {
                      MprisMetadata m =
                          metadata("/com/spotify/episode/512ojhOuo1ktJprKbVcKyQ", 3'600'000'000);
                      m["xesam:title"] = sdbus::Variant(std::string("Ep. 12: Birds"));
                      m["xesam:artist"] = sdbus::Variant(std::vector<std::string>{""});
                      m["xesam:album"] = sdbus::Variant(std::string("The Show"));
                      m["mpris:artUrl"] =
                          sdbus::Variant(std::string("https://i.scdn.co/image/ab6765630000ba8a"));
                      return m;
                  },
                  "episode", "Ep. 12: Birds", "", "The Show",
                  "https://i.scdn.co/image/ab6765630000ba8a"},
        ShapeCase{"LocalFileWithoutCover",
                  [] {
                      MprisMetadata m;
                      m["mpris:trackid"] =
                          sdbus::Variant(std::string("spotify:local:Me:Demo:Song:200"));
                      m["xesam:title"] = sdbus::Variant(std::string("Song"));
                      m["xesam:artist"] = sdbus::Variant(std::vector<std::string>{"Me"});
                      m["xesam:album"] = sdbus::Variant(std::string("Demo"));
                      m["mpris:length"] = sdbus::Variant(std::uint64_t{200'000'000});
                      return m;
                  },
                  "local", "Song", "Me", "Demo", nullptr},
        ShapeCase{"TrackWithTheOldCoverHost",
                  [] {
                      MprisMetadata m = spotifyTrackMetadata("3bFK2QfhBXfq0kbqmHjD1K", "Hoppípolla",
                                                             {"Sigur Rós"}, "Takk...", 268000000);
                      m["mpris:artUrl"] = sdbus::Variant(
                          std::string("https://open.spotify.com/image/ab67616d0000b273"));
                      return m;
                  },
                  "track", "Hoppípolla", "Sigur Rós", "Takk...",
                  "https://i.scdn.co/image/ab67616d0000b273"},
        ShapeCase{"TrackWithAnHttpThumbnail",
                  [] {
                      MprisMetadata m = spotifyTrackMetadata("3bFK2QfhBXfq0kbqmHjD1K", "Hoppípolla",
                                                             {"Sigur Rós"}, "Takk...", 268000000);
                      m["mpris:artUrl"] =
                          sdbus::Variant(std::string("http://open.spotify.com/thumb/ab67"));
                      return m;
                  },
                  "track", "Hoppípolla", "Sigur Rós", "Takk...", nullptr}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.what); });

// Every answer without a snapshot says why, from what the bus and the player really do.
TEST(WhyNothingPlaysOverBus, EachReasonReachesThePage) {
    PrivateSessionBus bus;
    FakeSpotifyPlayer player;
    HelperCore core(makeMprisPlayerAccess(sessionBusAddressFromEnvironment(), 300ms),
                    {.port = 0, .silentPlayerRetry = 200ms});
    ASSERT_TRUE(core.serve());
    const std::uint16_t port = core.server()->port();
    const auto reasonNow = [port] {
        const nlohmann::json answer = playbackAnswer(port);
        EXPECT_TRUE(answer.at("playback").is_null()) << answer.dump();
        return answer.value("reason", "");
    };

    // Nobody owns the player's name.
    EXPECT_EQ(reasonNow(), "notRunning");
    // The player runs with nothing loaded (Spotify at start-up).
    player.launch();
    EXPECT_EQ(reasonNow(), "nothingLoaded");
    // The player answers with an error.
    player.setMetadata(spotifyTrackMetadata("3bFK2QfhBXfq0kbqmHjD1K", "Hoppípolla", {"Sigur Rós"},
                                            "Takk...", 268000000));
    player.setFailing(true);
    EXPECT_EQ(reasonNow(), "unreadable");
    player.setFailing(false);
    // The player does not answer within the limit.
    player.setHolding(true);
    EXPECT_EQ(reasonNow(), "notAnswering");
    player.setHolding(false);
    // A bus that is gone: no player to be found on it.
    // Known not to answer a moment ago, it is asked again within the retry interval.
    bus.stop();
    EXPECT_TRUE(holdsWithin([&] { return reasonNow() == "notRunning"; }, 5s, 50ms));
}

}  // namespace
}  // namespace hummingtide::testing
