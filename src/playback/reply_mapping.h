#pragma once

#include "playback/playback_snapshot.h"
#include "playback/player_reply.h"
#include "playback/wall_clock.h"

#include <optional>

namespace hummingtide {

// Turns the player's reply into a snapshot, or into none: the track id, the name, the artists and
// the album must all be there, and the name not empty. A missing duration or position counts as
// 0, a missing playing state as paused. The cover image's address is kept only when it is one a
// page may load (coverAddressFrom). The clock is read only after the reply has been checked, so
// `receivedAt` is the time the reading completed.
std::optional<PlaybackSnapshot> snapshotFromReply(const PlayerReply& reply, const WallClock& clock);

}  // namespace hummingtide
