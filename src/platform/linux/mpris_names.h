#pragma once

// The names on the session bus that the MPRIS reading and its connection use.

namespace hummingtide::mpris {

inline constexpr const char* kSpotifyBusName = "org.mpris.MediaPlayer2.spotify";
inline constexpr const char* kPlayerObjectPath = "/org/mpris/MediaPlayer2";
inline constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
inline constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
inline constexpr const char* kBusName = "org.freedesktop.DBus";
inline constexpr const char* kBusObjectPath = "/org/freedesktop/DBus";

}  // namespace hummingtide::mpris
