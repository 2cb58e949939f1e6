#pragma once

namespace hummingtide {

// The bundle identifier of the Spotify desktop application, as Launch Services knows it.
inline constexpr const char* kSpotifyBundleIdentifier = "com.spotify.client";

}  // namespace hummingtide
