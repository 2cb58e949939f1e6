// The part of CoreServices (the Apple Event Manager) our Objective-C++ uses, for
// scripts/check-objc, written from Apple's documentation pages named beside each. GNUstep has no
// such framework. Only for type-checking on Linux; never part of a build.
#pragma once

#if __has_include_next(<CoreServices/CoreServices.h>)
#error "a CoreServices header exists on this system: declare nothing over it"
#endif

#include <cstdint>

// https://developer.apple.com/documentation/kernel/osstatus
typedef std::int32_t OSStatus;
// https://developer.apple.com/documentation/kernel/boolean
typedef unsigned char Boolean;
// https://developer.apple.com/documentation/kernel/fourcharcode
typedef std::uint32_t FourCharCode;
// https://developer.apple.com/documentation/coreservices/desctype
typedef FourCharCode DescType;
// https://developer.apple.com/documentation/coreservices/aeeventclass
typedef FourCharCode AEEventClass;
// https://developer.apple.com/documentation/coreservices/aeeventid
typedef FourCharCode AEEventID;

// https://developer.apple.com/documentation/coreservices/aedesc (its fields are not used here)
struct AEDesc;
typedef struct AEDesc AEDesc;
// https://developer.apple.com/documentation/coreservices/aeaddressdesc
typedef AEDesc AEAddressDesc;
// https://developer.apple.com/documentation/coreservices/appleevent
typedef AEDesc AppleEvent;

enum : DescType {
    // https://developer.apple.com/documentation/coreservices/typewildcard ('****')
    typeWildCard = 0x2A2A2A2A,
};

enum : OSStatus {
    // https://developer.apple.com/documentation/coreservices/erraeeventnotpermitted
    errAEEventNotPermitted = -1743,
};

// https://developer.apple.com/documentation/coreservices/3025784-aedeterminepermissiontoautomatet
extern "C" OSStatus AEDeterminePermissionToAutomateTarget(const AEAddressDesc* target,
                                                          AEEventClass theAEEventClass,
                                                          AEEventID theAEEventID,
                                                          Boolean askUserIfNeeded);
