#pragma once

#include <string_view>

namespace hummingtide {

// The query sent to Spotify through the scripting bridge: eight items (the eighth, the cover
// image's address, read only as an optional extra), or an empty list when the player is not
// running or has no current track. Spotify is named by its bundle identifier, as the install check
// names it. Each Apple event waits at most 2 s instead of the default two minutes: a time-out is an
// error, so a hung player or an unanswered Automation prompt gives the empty list.
inline constexpr std::string_view kPlayerQueryScript =
    "if application id \"com.spotify.client\" is not running then return {}\n"
    "tell application id \"com.spotify.client\"\n"
    "  try\n"
    "    with timeout of 2 seconds\n"
    "      set theTrack to current track\n"
    "      return {id of theTrack, name of theTrack, artist of theTrack, album of theTrack, "
    "duration of theTrack, player position, player state is playing, artwork url of theTrack}\n"
    "    end timeout\n"
    "  on error\n"
    "    return {}\n"
    "  end try\n"
    "end tell";

}  // namespace hummingtide
