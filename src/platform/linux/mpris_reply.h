#pragma once

#include "playback/player_reply.h"

#include <optional>
#include <string>
#include <string_view>

namespace sdbus {
class Message;
}

namespace hummingtide {

// Reads the player's answer to Properties.GetAll on org.mpris.MediaPlayer2.Player (a{sv}) straight
// from its message, into the reply of the player query: the track id as a Spotify URI, the title,
// the artists joined with ", ", the album, the length in milliseconds, the position in seconds,
// whether the status is "Playing", the cover image's address (mpris:artUrl) as given. An absent
// property leaves its member empty, except for the track id, the artists and the album, which are
// then the empty text. No metadata (or an empty one) is the empty reply, as when the player has no
// track. Values of other properties and other metadata are passed over unread. Nothing when the
// answer is not a{sv}.
std::optional<PlayerReply> replyFromGetAllAnswer(sdbus::Message& answer);

// "/com/spotify/<kind>/<id>" -> "spotify:<kind>:<id>"; a "spotify:" URI is kept; anything else
// (another player's path, "/org/mpris/MediaPlayer2/TrackList/NoTrack", ...) is the empty text.
std::string spotifyUriFromTrackId(std::string_view trackId);

}  // namespace hummingtide
