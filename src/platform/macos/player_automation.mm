#include "platform/player_automation.h"

#include "platform/macos/spotify_application.h"

#import <CoreServices/CoreServices.h>
#import <Foundation/Foundation.h>

namespace hummingtide {

bool playerAutomationRefused() {
    @autoreleasepool {
        // aeDesc points into the descriptor, which must outlive the call.
        NSAppleEventDescriptor* spotify NS_VALID_UNTIL_END_OF_SCOPE =
            [NSAppleEventDescriptor descriptorWithBundleIdentifier:@(kSpotifyBundleIdentifier)];
        const AEAddressDesc* target = spotify.aeDesc;
        if (target == nullptr) {
            return false;
        }
        // Never prompts. A player that is not running (procNotFound) or was never asked
        // (errAEEventWouldRequireUserConsent) has not refused anything.
        const OSStatus status =
            AEDeterminePermissionToAutomateTarget(target, typeWildCard, typeWildCard, false);
        return status == errAEEventNotPermitted;
    }
}

}  // namespace hummingtide
