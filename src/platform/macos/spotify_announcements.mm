#include "platform/macos/spotify_announcements.h"

#include "platform/macos/running_spotify.h"

#import <Foundation/Foundation.h>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

// Receives Spotify's distributed notification on the main thread, where it was registered, and
// passes on that it came. Of its user info only the player state is read: after the "Stopped"
// that Spotify posts as it quits, the reading asks it nothing.
@interface HTSpotifyAnnouncementObserver : NSObject {
  @public
    std::shared_ptr<hummingtide::ListenerSlot> listeners;
    std::shared_ptr<hummingtide::StoppedPlayerMark> stopped;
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
    if (stopped) {
        stopped->announced(playerState, hummingtide::runningSpotifyProcess);
    }
    if (listeners) {
        listeners->call();
    }
}
@end

namespace hummingtide {

namespace {

NSString* const kPlaybackStateChanged = @"com.spotify.client.PlaybackStateChanged";

class DistributedNotificationAnnouncements final : public SpotifyAnnouncements {
  public:
    DistributedNotificationAnnouncements(std::shared_ptr<ListenerSlot> listeners,
                                         std::shared_ptr<StoppedPlayerMark> stopped) {
        @autoreleasepool {
            observer_ = [[HTSpotifyAnnouncementObserver alloc] init];
            observer_->listeners = std::move(listeners);
            observer_->stopped = std::move(stopped);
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
    DistributedNotificationAnnouncements(const DistributedNotificationAnnouncements&) = delete;
    DistributedNotificationAnnouncements& operator=(const DistributedNotificationAnnouncements&) =
        delete;

    // Any thread. A notification being delivered meanwhile still finds the observer whole: it
    // keeps the listeners, which stay valid while it is held.
    ~DistributedNotificationAnnouncements() override {
        @autoreleasepool {
            [[NSDistributedNotificationCenter defaultCenter] removeObserver:observer_];
            observer_ = nil;
        }
    }

  private:
    HTSpotifyAnnouncementObserver* observer_ = nil;
};

}  // namespace

std::unique_ptr<SpotifyAnnouncements> observeSpotifyAnnouncements(
    std::shared_ptr<ListenerSlot> listeners, std::shared_ptr<StoppedPlayerMark> stopped) {
    return std::make_unique<DistributedNotificationAnnouncements>(std::move(listeners),
                                                                  std::move(stopped));
}

}  // namespace hummingtide
