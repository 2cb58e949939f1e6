#pragma once

#include "platform/player_query.h"

#include <sdbus-c++/Types.h>

#include <map>
#include <string>
#include <string_view>

namespace hummingtide {

// The properties of org.mpris.MediaPlayer2.Player as Properties.GetAll gives them.
using MprisProperties = std::map<std::string, sdbus::Variant>;

// Fills the eight reply items of the player query from the player's MPRIS properties:
// 1 track id as a Spotify URI, 2 title, 3 artists joined with ", ", 4 album, 5 length in
// milliseconds, 6 position in seconds, 7 whether the status is "Playing", 8 the cover image's
// address (mpris:artUrl) as given. An absent property leaves its item missing, except for the texts
// 1, 3 and 4, which are then empty. No metadata (or an empty one) is the empty reply, as when the
// player has no track.
PlayerReply replyFromMprisProperties(const MprisProperties& properties);

// "/com/spotify/<kind>/<id>" -> "spotify:<kind>:<id>"; a "spotify:" URI is kept; anything else
// (another player's path, "/org/mpris/MediaPlayer2/TrackList/NoTrack", ...) is the empty text.
std::string spotifyUriFromTrackId(std::string_view trackId);

}  // namespace hummingtide
