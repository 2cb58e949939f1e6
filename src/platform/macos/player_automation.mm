#include "platform/macos/running_spotify.h"

#include "platform/macos/spotify_application.h"
#include "platform/spotify_scripting.h"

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

// Addressed to the process, so the check can neither launch Spotify nor wait on one that is gone.
// With `askUser` the system shows its prompt when the user has not decided and returns only once
// the user has answered: that is why it runs on a thread of its own, never on the playback queue.
std::optional<AutomationConsent> spotifyProcessConsent(int process, bool askUser) {
    @autoreleasepool {
        // aeDesc points into the descriptor, which must outlive the call.
        NSAppleEventDescriptor* spotify NS_VALID_UNTIL_END_OF_SCOPE =
            [NSAppleEventDescriptor descriptorWithProcessIdentifier:process];
        const AEAddressDesc* target = spotify.aeDesc;
        if (target == nullptr) {
            return std::nullopt;
        }
        const OSStatus status =
            AEDeterminePermissionToAutomateTarget(target, typeWildCard, typeWildCard, askUser);
        return automationConsentOf(status);
    }
}

}  // namespace

std::shared_ptr<AutomationPermission> makeSpotifyAutomationPermission() {
    return std::make_shared<AutomationPermission>(
        AutomationPermission::System{.determine = spotifyProcessConsent});
}

}  // namespace hummingtide
