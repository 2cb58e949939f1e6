// AppKit for scripts/check-objc: GNUstep's, plus the Apple-only declarations our Objective-C++
// uses, written from Apple's documentation pages named beside each. Only for type-checking on
// Linux; never part of a build.
#pragma once

#include_next <AppKit/AppKit.h>

@interface NSApplication (AppleOnly)
// https://developer.apple.com/documentation/appkit/nsapplication/activate() (macOS 14)
- (void)activate;
// NSApplication adopts NSAppearanceCustomization:
// https://developer.apple.com/documentation/appkit/nsappearancecustomization/appearance
@property(strong, nullable) NSAppearance* appearance;
@end
