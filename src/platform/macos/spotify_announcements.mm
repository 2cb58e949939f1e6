#include "platform/macos/running_spotify.h"
#include "platform/player_announcements.h"
#include "platform/spotify_scripting.h"

#import <Foundation/Foundation.h>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

// Receives Spotify's distributed notification on the main thread, where it was registered, and
// passes on that it came. Of its user info only the player state is read: the "Stopped" that
// Spotify posts as it quits asks for no reading.
@interface HTSpotifyAnnouncementObserver : NSObject {
  @public
    hummingtide::PlayerAnnouncements::Listener listener;
}
- (void)playbackStateChanged:(NSNotification*)notification;
@end

@implementation HTSpotifyAnnouncementObserver
- (void)playbackStateChanged:(NSNotification*)notification {
    id state = notification.userInfo[@"Player State"];
    std::optional<std::string_view> playerState;
    if ([state isKindOfClass:[NSString class]] && [(NSString*)state UTF8String] != nullptr) {
        playerState = std::string_view([(NSString*)state UTF8String]);
    }
    if (listener && hummingtide::announcementAsksForReading(playerState)) {
        listener();
    }
}
@end

namespace hummingtide {

namespace {

NSString* const kPlaybackStateChanged = @"com.spotify.client.PlaybackStateChanged";

class SpotifyAnnouncements final : public PlayerAnnouncements {
  public:
    SpotifyAnnouncements() = default;
    SpotifyAnnouncements(const SpotifyAnnouncements&) = delete;
    SpotifyAnnouncements& operator=(const SpotifyAnnouncements&) = delete;

    ~SpotifyAnnouncements() override {
        @autoreleasepool {
            if (observer_ != nil) {
                [[NSDistributedNotificationCenter defaultCenter] removeObserver:observer_];
                observer_->listener = nullptr;
                observer_ = nil;
            }
        }
    }

    // Main thread: notifications are delivered on the run loop of the thread that registered.
    void listen(Listener listener) override {
        @autoreleasepool {
            if (observer_ != nil) {
                return;
            }
            observer_ = [[HTSpotifyAnnouncementObserver alloc] init];
            observer_->listener = std::move(listener);
            // AppKit holds back distributed notifications while the application is not active,
            // which is whenever the user is in the player; the window may well be on screen then.
            // Observed by name alone: nothing but Spotify posts it, and which object Spotify
            // names as the sender is not documented, so filtering on one could drop them all.
            [[NSDistributedNotificationCenter defaultCenter]
                       addObserver:observer_
                          selector:@selector(playbackStateChanged:)
                              name:kPlaybackStateChanged
                            object:nil
                suspensionBehavior:NSNotificationSuspensionBehaviorDeliverImmediately];
        }
    }

  private:
    HTSpotifyAnnouncementObserver* observer_ = nil;
};

}  // namespace

// The query tells the permission check when a reading was refused, so that the check asks the
// system again instead of keeping an answer that no longer holds.
PlayerAccess makePlatformPlayerAccess() {
    const std::shared_ptr<AutomationPermission> permission = makeSpotifyAutomationPermission();
    return PlayerAccess{.makeQuery = [permission] { return makeSpotifyPlayerQuery(permission); },
                        .announcements = std::make_unique<SpotifyAnnouncements>(),
                        .playerRefused = [permission] { return permission->refused(); }};
}

}  // namespace hummingtide
