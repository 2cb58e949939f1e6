#include "platform/appearance.h"

#import <AppKit/AppKit.h>

namespace hummingtide {

void useDarkAppearance() {
    @autoreleasepool {
        // The native style draws checkboxes and alerts from the appearance, not from palettes.
        NSApplication.sharedApplication.appearance =
            [NSAppearance appearanceNamed:NSAppearanceNameDarkAqua];
    }
}

}  // namespace hummingtide
