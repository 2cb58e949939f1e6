#pragma once

#include "platform/player_announcements.h"

#include <memory>
#include <mutex>

namespace hummingtide {

// Carries the announcements that the MPRIS query receives on the playback queue to whoever
// listens. Shared by the query and the announcements object handed to the application, which may
// go away in either order; any thread.
class AnnouncementRelay {
  public:
    void announce();
    // Replaces the listener; nothing after it returns reaches the one replaced.
    void setListener(PlayerAnnouncements::Listener listener);

  private:
    // Held while the listener runs, so that replacing it waits for a call in progress.
    std::mutex mutex_;
    PlayerAnnouncements::Listener listener_;
};

// The announcements of the player behind the relay: what the MPRIS query passes on.
std::unique_ptr<PlayerAnnouncements> relayedAnnouncements(std::shared_ptr<AnnouncementRelay> relay);

}  // namespace hummingtide
