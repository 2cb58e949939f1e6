// Foundation for scripts/check-objc: GNUstep's, plus the Apple-only declarations our Objective-C++
// uses, written from Apple's documentation pages named beside each. Only for type-checking on
// Linux; never part of a build.
#pragma once

#include_next <Foundation/Foundation.h>

// Declared only in CoreServices, which Foundation's declarations here merely point to.
struct AEDesc;

// CoreFoundation's types that Apple's Foundation brings with it and GNUstep's does not.
// https://developer.apple.com/documentation/kernel/boolean
typedef unsigned char Boolean;
// https://developer.apple.com/documentation/corefoundation/cfurl
typedef const struct __CFURL* CFURLRef;
// https://developer.apple.com/documentation/corefoundation/cferror
typedef struct __CFError* CFErrorRef;

// https://developer.apple.com/documentation/foundation/ns_valid_until_end_of_scope
#ifdef NS_VALID_UNTIL_END_OF_SCOPE
#error "GNUstep now defines NS_VALID_UNTIL_END_OF_SCOPE: remove this one"
#endif
#define NS_VALID_UNTIL_END_OF_SCOPE __attribute__((objc_precise_lifetime))

@interface NSAppleEventDescriptor (AppleOnly)
// https://developer.apple.com/documentation/foundation/nsappleeventdescriptor/init(processidentifier:)
+ (nonnull NSAppleEventDescriptor*)descriptorWithProcessIdentifier:(pid_t)processIdentifier;
// https://developer.apple.com/documentation/foundation/nsappleeventdescriptor/aedesc
@property(readonly, nullable) const struct AEDesc* aeDesc;
@end
