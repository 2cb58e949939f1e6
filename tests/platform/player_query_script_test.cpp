#include "platform/macos/player_query_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace hummingtide::testing {
namespace {

// The nine lines of 314 bytes that read the track, with the cover's address added as the eighth
// item of the list (", artwork url of theTrack", 25 bytes); nothing else differs.
TEST(PlayerQueryScriptTest, IsTheNineLineAsciiScriptOf339Bytes) {
    const std::string_view script = kPlayerQueryScript;
    EXPECT_EQ(script.size(), 314u + 25u);
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 8);
    EXPECT_EQ(script.find('\r'), std::string_view::npos);
    EXPECT_NE(script.back(), '\n');
    EXPECT_TRUE(std::all_of(script.begin(), script.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_TRUE(
        script.starts_with("if application \"Spotify\" is not running then return {}\n"
                           "tell application \"Spotify\"\n  try\n"));
    EXPECT_NE(script.find("\n    return {id of theTrack, name of theTrack, artist of theTrack, "
                          "album of theTrack, duration of theTrack, player position, player "
                          "state is playing, artwork url of theTrack}\n"),
              std::string_view::npos);
    EXPECT_TRUE(script.ends_with("\n  on error\n    return {}\n  end try\nend tell"));
}

}  // namespace
}  // namespace hummingtide::testing
