#pragma once

#include "platform/player_query.h"
#include "playback/playback_snapshot.h"
#include "playback/wall_clock.h"

#include <optional>

namespace hummingtide {

// Turns the player's reply into a snapshot, or into none. The clock is read only after the reply
// has been checked, so `receivedAt` is the time the reading completed. Seven items make a full
// reply; an eighth, when there is one, is the cover image's address, kept only when it is one a
// page may load (coverAddressFrom); further items are ignored.
std::optional<PlaybackSnapshot> snapshotFromReply(const PlayerReply& reply, const WallClock& clock);

}  // namespace hummingtide
