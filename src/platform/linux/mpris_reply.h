#pragma once

#include "platform/player_query.h"

#include <optional>
#include <string>
#include <string_view>

namespace sdbus {
class Message;
}

namespace hummingtide {

// Reads the player's answer to Properties.GetAll on org.mpris.MediaPlayer2.Player (a{sv}) straight
// from its message, into the eight reply items of the player query: 1 track id as a Spotify URI,
// 2 title, 3 artists joined with ", ", 4 album, 5 length in milliseconds, 6 position in seconds,
// 7 whether the status is "Playing", 8 the cover image's address (mpris:artUrl) as given. An absent
// property leaves its item missing, except for the texts 1, 3 and 4, which are then empty. No
// metadata (or an empty one) is the empty reply, as when the player has no track. Values of other
// properties and other metadata are passed over unread. Nothing when the answer is not a{sv}.
std::optional<PlayerReply> replyFromGetAllAnswer(sdbus::Message& answer);

// "/com/spotify/<kind>/<id>" -> "spotify:<kind>:<id>"; a "spotify:" URI is kept; anything else
// (another player's path, "/org/mpris/MediaPlayer2/TrackList/NoTrack", ...) is the empty text.
std::string spotifyUriFromTrackId(std::string_view trackId);

}  // namespace hummingtide
