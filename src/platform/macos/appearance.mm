#include "platform/macos/mac_system.h"

#import <AppKit/AppKit.h>

namespace hummingtide::macos {

void useDarkAqua() {
    @autoreleasepool {
        // The native style draws checkboxes and alerts from the appearance, not from palettes.
        NSApplication.sharedApplication.appearance =
            [NSAppearance appearanceNamed:NSAppearanceNameDarkAqua];
    }
}

}  // namespace hummingtide::macos
