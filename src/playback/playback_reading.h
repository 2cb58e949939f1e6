#pragma once

#include "playback/no_playback_reason.h"
#include "playback/playback_snapshot.h"

#include <optional>
#include <utility>

namespace hummingtide {

// What one reading of the player found: a snapshot, or why there is none.
struct PlaybackReading {
    std::optional<PlaybackSnapshot> snapshot;
    NoPlaybackReason reason = NoPlaybackReason::nothingLoaded;  // without a snapshot only

    static PlaybackReading of(PlaybackSnapshot snapshot) {
        return PlaybackReading{.snapshot = std::move(snapshot)};
    }
    static PlaybackReading none(NoPlaybackReason why) {
        return PlaybackReading{.snapshot = std::nullopt, .reason = why};
    }

    // The reason counts only where there is no snapshot.
    friend bool operator==(const PlaybackReading& a, const PlaybackReading& b) {
        return a.snapshot == b.snapshot && (a.snapshot || a.reason == b.reason);
    }
};

}  // namespace hummingtide
