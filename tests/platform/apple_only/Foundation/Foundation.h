// Foundation for scripts/check-objc: GNUstep's, plus the Apple-only declarations our Objective-C++
// uses, written from Apple's documentation pages named beside each. Only for type-checking on
// Linux; never part of a build.
#pragma once

#include_next <Foundation/Foundation.h>

// Declared only in CoreServices, which Foundation's declarations here merely point to.
struct AEDesc;

// https://developer.apple.com/documentation/foundation/ns_valid_until_end_of_scope
#ifdef NS_VALID_UNTIL_END_OF_SCOPE
#error "GNUstep now defines NS_VALID_UNTIL_END_OF_SCOPE: remove this one"
#endif
#define NS_VALID_UNTIL_END_OF_SCOPE __attribute__((objc_precise_lifetime))

@interface NSAppleScript (AppleOnly)
// https://developer.apple.com/documentation/foundation/nsapplescript/init(source:)
- (nullable instancetype)initWithSource:(nonnull NSString*)source;
// https://developer.apple.com/documentation/foundation/nsapplescript/executeandreturnerror(_:)
- (nullable NSAppleEventDescriptor*)executeAndReturnError:
    (NSDictionary<NSString*, id>* _Nullable* _Nullable)errorInfo;
@end

@interface NSAppleEventDescriptor (AppleOnly)
// https://developer.apple.com/documentation/foundation/nsappleeventdescriptor/init(bundleidentifier:)
+ (nonnull NSAppleEventDescriptor*)descriptorWithBundleIdentifier:
    (nonnull NSString*)bundleIdentifier;
// https://developer.apple.com/documentation/foundation/nsappleeventdescriptor/aedesc
@property(readonly, nullable) const struct AEDesc* aeDesc;
// https://developer.apple.com/documentation/foundation/nsappleeventdescriptor/stringvalue
@property(readonly, nullable) NSString* stringValue;
// https://developer.apple.com/documentation/foundation/nsappleeventdescriptor/doublevalue
@property(readonly) double doubleValue;
// https://developer.apple.com/documentation/foundation/nsappleeventdescriptor/booleanvalue
// (a Boolean of CoreServices there, an unsigned char)
@property(readonly) unsigned char booleanValue;
// https://developer.apple.com/documentation/foundation/nsappleeventdescriptor/numberofitems
@property(readonly) NSInteger numberOfItems;
// https://developer.apple.com/documentation/foundation/nsappleeventdescriptor/atindex(_:)
- (nullable NSAppleEventDescriptor*)descriptorAtIndex:(NSInteger)index;
@end
