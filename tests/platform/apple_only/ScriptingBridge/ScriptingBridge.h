// The part of ScriptingBridge our Objective-C++ uses, for scripts/check-objc, written from Apple's
// documentation pages named beside each. GNUstep has no such framework. Only for type-checking on
// Linux; never part of a build.
#pragma once

#if __has_include_next(<ScriptingBridge/ScriptingBridge.h>)
#error "a ScriptingBridge header exists on this system: declare nothing over it"
#endif

#import <CoreServices/CoreServices.h>
#import <Foundation/Foundation.h>

#include <sys/types.h>

// https://developer.apple.com/documentation/scriptingbridge/sbobject
@interface SBObject : NSObject
@end

// https://developer.apple.com/documentation/scriptingbridge/sbapplicationdelegate
@protocol SBApplicationDelegate
// https://developer.apple.com/documentation/scriptingbridge/sbapplicationdelegate/eventdidfail(_:witherror:)
- (nullable id)eventDidFail:(nonnull const AppleEvent*)event withError:(nonnull NSError*)error;
@end

// https://developer.apple.com/documentation/scriptingbridge/sbapplication
@interface SBApplication : SBObject
// https://developer.apple.com/documentation/scriptingbridge/sbapplication/applicationwithprocessidentifier:
+ (nullable instancetype)applicationWithProcessIdentifier:(pid_t)pid;
// https://developer.apple.com/documentation/scriptingbridge/sbapplication/delegate
@property(nullable, retain) id<SBApplicationDelegate> delegate;
// https://developer.apple.com/documentation/scriptingbridge/sbapplication/timeout
// (in ticks, 1/60 s)
@property long timeout;
@end
