#include "platform/macos/mac_system.h"

#include "common/listener_slot.h"
#include "platform/macos/running_spotify.h"
#include "platform/macos/spotify_announcements.h"
#include "platform/macos/spotify_automation_permission.h"
#include "platform/macos/spotify_player_query.h"
#include "platform/macos/spotify_reading.h"

#include <memory>
#include <utility>

namespace hummingtide {

namespace {

// Spotify's scripting interface for the readings, its notification for the announcements, and
// the user's Automation answer, which gates every event and whose prompt, once answered, is
// announced like a change of the player.
class SpotifyPlayerAccess final : public PlayerAccess {
  public:
    // On the main thread, where the notification is then delivered.
    SpotifyPlayerAccess()
        : permission_(makeSpotifyAutomationPermission()),
          query_(makeSpotifyPlayerQuery()),
          stopped_(std::make_shared<StoppedPlayerMark>()),
          listeners_(std::make_shared<ListenerSlot>()),
          reading_(runningSpotifyProcess, *query_, permission_, stopped_),
          announcements_(observeSpotifyAnnouncements(listeners_, stopped_)) {
        permission_->listen([listeners = listeners_] { listeners->call(); });
    }

    ~SpotifyPlayerAccess() override {
        announcements_.reset();
        permission_->listen({});
    }

    PlayerAnswer read() override { return reading_.read(); }

    void listen(Listener listener) override { listeners_->set(std::move(listener)); }

    void userMayHaveChangedPermissions() override { permission_->userMayHaveChangedIt(); }

  private:
    std::shared_ptr<AutomationPermission> permission_;
    std::unique_ptr<SpotifyPlayerQuery> query_;
    std::shared_ptr<StoppedPlayerMark> stopped_;
    std::shared_ptr<ListenerSlot> listeners_;
    SpotifyReading reading_;
    std::unique_ptr<SpotifyAnnouncements> announcements_;
};

}  // namespace

std::unique_ptr<PlayerAccess> macos::makeSpotifyPlayerAccess() {
    return std::make_unique<SpotifyPlayerAccess>();
}

}  // namespace hummingtide
