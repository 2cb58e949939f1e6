#pragma once

#include "common/listener_slot.h"
#include "platform/macos/spotify_reading.h"

#include <memory>

namespace hummingtide {

// Spotify's PlaybackStateChanged notification: its player state goes to `stopped`, then
// `listeners` are called, until the returned object is destroyed. Main thread: the notification
// is delivered on the run loop that registered.
class SpotifyAnnouncements {
  public:
    virtual ~SpotifyAnnouncements() = default;
};

std::unique_ptr<SpotifyAnnouncements> observeSpotifyAnnouncements(
    std::shared_ptr<ListenerSlot> listeners, std::shared_ptr<StoppedPlayerMark> stopped);

}  // namespace hummingtide
