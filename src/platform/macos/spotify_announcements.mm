#include "platform/player_announcements.h"

#import <Foundation/Foundation.h>

#include <memory>
#include <utility>

// Receives Spotify's distributed notification on the main thread, where it was registered, and
// passes on only that it came: its user info is never read.
@interface HTSpotifyAnnouncementObserver : NSObject {
  @public
    hummingtide::PlayerAnnouncements::Listener listener;
}
- (void)playbackStateChanged:(NSNotification*)notification;
@end

@implementation HTSpotifyAnnouncementObserver
- (void)playbackStateChanged:(NSNotification*)notification {
    (void)notification;
    if (listener) {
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

PlayerAccess makePlatformPlayerAccess() {
    return PlayerAccess{.makeQuery = makePlatformPlayerQuery,
                        .announcements = std::make_unique<SpotifyAnnouncements>()};
}

}  // namespace hummingtide
