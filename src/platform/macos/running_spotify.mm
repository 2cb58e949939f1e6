#include "platform/macos/running_spotify.h"

#include "platform/macos/spotify_application.h"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

namespace hummingtide {

std::optional<int> runningSpotifyProcess() {
    @autoreleasepool {
        for (NSRunningApplication* application in [NSRunningApplication
                 runningApplicationsWithBundleIdentifier:@(kSpotifyBundleIdentifier)]) {
            if (!application.terminated && application.processIdentifier > 0) {
                return application.processIdentifier;
            }
        }
        return std::nullopt;
    }
}

}  // namespace hummingtide
