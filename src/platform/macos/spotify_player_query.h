#pragma once

#include "platform/macos/spotify_reading.h"

#include <memory>

namespace hummingtide {

// Reads the running Spotify through its scripting interface. On the playback queue only.
class SpotifyPlayerQuery {
  public:
    virtual ~SpotifyPlayerQuery() = default;
    // One pass over the current track of `process` (the empty reply when there is none), or why
    // there is none; each event is given what is left of `budget`.
    virtual TrackReading execute(int process, const ReadingBudget& budget) = 0;
};

std::unique_ptr<SpotifyPlayerQuery> makeSpotifyPlayerQuery();

}  // namespace hummingtide
