#pragma once

#include "playback/playback_reading.h"
#include "playback/player_reply.h"
#include "playback/wall_clock.h"

namespace hummingtide {

// Turns the player's answer into a reading. No reply: its reason. The empty reply: nothing loaded.
// Otherwise the track id, the name, the artists and the album must all be there (else the reply
// is unreadable), and the name not empty (else nothing is loaded yet), except for an ad, which
// often has no title: an empty one or none at all is an ad with an empty name. The kind comes from
// the identifier (kindOfIdentifier); an empty identifier becomes the helper's own local one. A
// missing duration or position counts as 0, a missing playing state as paused. The cover image's
// address is kept only when it is one a page may load (coverAddressFrom). The clock is read only
// once a snapshot is made, so `receivedAt` is the time the reading completed.
PlaybackReading readingFromAnswer(const PlayerAnswer& answer, const WallClock& clock);

}  // namespace hummingtide
