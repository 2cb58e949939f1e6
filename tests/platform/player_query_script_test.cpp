#include "platform/macos/player_query_script.h"
#include "platform/macos/spotify_application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace hummingtide::testing {
namespace {

// The nine lines of 314 bytes that read the track, with the cover's address added as the eighth
// item of the list (", artwork url of theTrack", 25 bytes), Spotify named twice by its bundle
// identifier instead of its name (14 bytes more each) and the body of the `try` inside a 2-second
// time-out (two lines of 30 and 16 bytes, and its two lines indented 2 more): eleven lines.
TEST(PlayerQueryScriptTest, IsTheElevenLineAsciiScriptOf417Bytes) {
    const std::string_view script = kPlayerQueryScript;
    EXPECT_EQ(script.size(), 314u + 25u + 2 * 14u + 30u + 16u + 2 * 2u);
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 10);
    EXPECT_EQ(script.find('\r'), std::string_view::npos);
    EXPECT_NE(script.back(), '\n');
    EXPECT_TRUE(std::all_of(script.begin(), script.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_TRUE(script.starts_with(
        "if application id \"com.spotify.client\" is not running then return {}\n"
        "tell application id \"com.spotify.client\"\n  try\n    with timeout of 2 seconds\n"
        "      set theTrack to current track\n"));
    EXPECT_NE(script.find("\n      return {id of theTrack, name of theTrack, artist of theTrack, "
                          "album of theTrack, duration of theTrack, player position, player "
                          "state is playing, artwork url of theTrack}\n    end timeout\n"),
              std::string_view::npos);
    EXPECT_TRUE(script.ends_with("\n  on error\n    return {}\n  end try\nend tell"));
}

// The running test and the `tell` name the application the install check looks for, so that
// the script never talks to an application the check did not find.
TEST(PlayerQueryScriptTest, NamesSpotifyOnlyByTheInstallChecksBundleIdentifier) {
    const std::string_view script = kPlayerQueryScript;
    const std::string byIdentifier =
        std::string("application id \"") + kSpotifyBundleIdentifier + "\"";
    std::size_t named = 0;
    for (auto at = script.find("application"); at != std::string_view::npos;
         at = script.find("application", at + 1)) {
        EXPECT_EQ(script.substr(at, byIdentifier.size()), byIdentifier) << "at byte " << at;
        ++named;
    }
    EXPECT_EQ(named, 2u);
}

}  // namespace
}  // namespace hummingtide::testing
