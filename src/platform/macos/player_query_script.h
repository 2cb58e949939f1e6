#pragma once

#include <string_view>

namespace hummingtide {

// The query sent to Spotify through the scripting bridge: eight items (the eighth, the cover
// image's address, read only as an optional extra), or an empty list when the player is not
// running or has no current track.
inline constexpr std::string_view kPlayerQueryScript =
    "if application \"Spotify\" is not running then return {}\n"
    "tell application \"Spotify\"\n"
    "  try\n"
    "    set theTrack to current track\n"
    "    return {id of theTrack, name of theTrack, artist of theTrack, album of theTrack, "
    "duration of theTrack, player position, player state is playing, artwork url of theTrack}\n"
    "  on error\n"
    "    return {}\n"
    "  end try\n"
    "end tell";

}  // namespace hummingtide
