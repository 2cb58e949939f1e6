#include "platform/macos/running_spotify.h"

#include "platform/macos/spotify_application.h"

#import <AppKit/AppKit.h>
#import <CoreServices/CoreServices.h>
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

namespace {

// Never prompts. Addressed to the process, so the check can neither launch Spotify nor wait on
// one that is gone. A process that has gone (procNotFound) or was never asked
// (errAEEventWouldRequireUserConsent) has not refused anything.
bool spotifyProcessRefuses(int process) {
    @autoreleasepool {
        // aeDesc points into the descriptor, which must outlive the call.
        NSAppleEventDescriptor* spotify NS_VALID_UNTIL_END_OF_SCOPE =
            [NSAppleEventDescriptor descriptorWithProcessIdentifier:process];
        const AEAddressDesc* target = spotify.aeDesc;
        if (target == nullptr) {
            return false;
        }
        const OSStatus status =
            AEDeterminePermissionToAutomateTarget(target, typeWildCard, typeWildCard, false);
        return status == errAEEventNotPermitted;
    }
}

}  // namespace

std::shared_ptr<AutomationPermission> makeSpotifyAutomationPermission() {
    return std::make_shared<AutomationPermission>(AutomationPermission::System{
        .runningPlayer = runningSpotifyProcess, .refuses = spotifyProcessRefuses});
}

}  // namespace hummingtide
