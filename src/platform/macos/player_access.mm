#include "platform/player_access.h"

#include "platform/macos/running_spotify.h"
#include "playback/listener_slot.h"

#include <memory>
#include <optional>
#include <utility>

namespace hummingtide {

namespace {

// Spotify's scripting interface for the readings, its notification for the announcements; the
// query tells the permission check when a reading was refused, so that the check asks the system
// again instead of keeping an answer that no longer holds.
class SpotifyPlayerAccess final : public PlayerAccess {
  public:
    // On the main thread, where the notification is then delivered.
    SpotifyPlayerAccess()
        : permission_(makeSpotifyAutomationPermission()),
          query_(makeSpotifyPlayerQuery(permission_)),
          listeners_(std::make_shared<ListenerSlot>()),
          announcements_(observeSpotifyAnnouncements(listeners_)) {}

    PlayerAnswer read() override {
        PlayerAnswer answer = query_->execute();
        // A refusal does not always show as a refused event; the system knows it (asked without
        // prompting, and kept for as long as the same Spotify runs).
        const bool empty = answer.reply ? *answer.reply == PlayerReply{}
                                        : answer.reason == NoPlaybackReason::unreadable;
        if (empty && permission_->refused()) {
            return PlayerAnswer::failed(NoPlaybackReason::notAllowed);
        }
        return answer;
    }

    void listen(Listener listener) override { listeners_->set(std::move(listener)); }

  private:
    std::shared_ptr<AutomationPermission> permission_;
    std::unique_ptr<SpotifyPlayerQuery> query_;
    std::shared_ptr<ListenerSlot> listeners_;
    std::unique_ptr<SpotifyAnnouncements> announcements_;
};

}  // namespace

std::unique_ptr<PlayerAccess> makePlatformPlayerAccess() {
    return std::make_unique<SpotifyPlayerAccess>();
}

}  // namespace hummingtide
