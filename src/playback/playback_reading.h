#pragma once

#include "playback/playback_snapshot.h"
#include "playback/value_or_reason.h"

namespace hummingtide {

// What one reading of the player found: a snapshot, or why there is none.
using PlaybackReading = ValueOrReason<PlaybackSnapshot, NoPlaybackReason::nothingLoaded>;

}  // namespace hummingtide
