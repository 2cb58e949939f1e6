#pragma once

#include "playback/playback_reading.h"

#include <cstdint>
#include <optional>

namespace hummingtide {

// How far a reading's progress may stray from what the page already shows before it counts as a
// seek. Readings are taken a few milliseconds after the player's own clock, and players round
// their position, so small differences are noise.
inline constexpr std::int64_t kProgressToleranceMs = 1'500;

// Whether a page that last received `shown` would show `next` differently: one has a snapshot and
// the other none; neither has one, for another reason; another track, kind, title, artists,
// album, duration or cover; playing against paused; or a progress more than the tolerance away
// from where `shown` puts it at `next`'s reception (its progress, moved on by the time between
// the two while playing).
bool pageWouldShowDifferently(const PlaybackReading& shown, const PlaybackReading& next);

}  // namespace hummingtide
