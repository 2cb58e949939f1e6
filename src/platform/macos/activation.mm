#include "platform/macos/mac_system.h"

#import <AppKit/AppKit.h>

namespace hummingtide::macos {

void activate() {
    @autoreleasepool {
        NSApplication* application = NSApplication.sharedApplication;
#if defined(__MAC_14_0) && __MAC_OS_X_VERSION_MAX_ALLOWED >= __MAC_14_0
        if (@available(macOS 14, *)) {
            [application activate];
            return;
        }
#endif
        // The only way before macOS 14; deprecated from it on, where the branch above runs.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
        [application activateIgnoringOtherApps:YES];
#pragma clang diagnostic pop
    }
}

}  // namespace hummingtide::macos
