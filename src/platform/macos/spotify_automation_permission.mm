#include "platform/macos/spotify_automation_permission.h"

#include "platform/macos/spotify_scripting.h"

#import <CoreServices/CoreServices.h>
#import <Foundation/Foundation.h>

#include <optional>

namespace hummingtide {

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
