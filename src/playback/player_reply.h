#pragma once

#include "playback/no_playback_reason.h"
#include "playback/value_or_reason.h"

#include <optional>
#include <string>
#include <utility>

namespace hummingtide {

// The player's answer to one reading, as each system's query fills it. A member holding nothing is
// one the player did not give, or gave in a form that cannot be read; a reply with none at all is
// the player's answer that it has no current item. The reply mapping turns it into a snapshot.
struct PlayerReply {
    std::optional<std::string> trackId;  // a Spotify URI; the empty text when there is none
    std::optional<std::string> name;
    std::optional<std::string> artists;  // joined with ", "
    std::optional<std::string> album;
    std::optional<double> durationMs;
    std::optional<double> positionSeconds;
    std::optional<bool> playing;
    std::optional<std::string> artUrl;  // the cover image's address as the player gives it

    friend bool operator==(const PlayerReply&, const PlayerReply&) = default;
};

// What the player answered to one reading: its reply, or why there is none (the reply of a player
// with nothing loaded is the empty reply, not a reason).
using PlayerAnswer = ValueOrReason<PlayerReply, NoPlaybackReason::unreadable>;

}  // namespace hummingtide
