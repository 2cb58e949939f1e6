// The part of ServiceManagement our Objective-C++ uses, for scripts/check-objc, written from
// Apple's documentation pages named beside each. GNUstep has no such framework. Only for
// type-checking on Linux; never part of a build.
#pragma once

#if __has_include_next(<ServiceManagement/ServiceManagement.h>)
#error "a ServiceManagement header exists on this system: declare nothing over it"
#endif

#import <Foundation/Foundation.h>

// https://developer.apple.com/documentation/servicemanagement/smappservice/status-swift.enum
typedef NS_ENUM(NSInteger, SMAppServiceStatus) {
    SMAppServiceStatusNotRegistered = 0,
    SMAppServiceStatusEnabled = 1,
    SMAppServiceStatusRequiresApproval = 2,
    SMAppServiceStatusNotFound = 3,
};

// https://developer.apple.com/documentation/servicemanagement/smappservice (macOS 13)
@interface SMAppService : NSObject
// https://developer.apple.com/documentation/servicemanagement/smappservice/mainapp
@property(class, readonly, nonnull) SMAppService* mainAppService;
// https://developer.apple.com/documentation/servicemanagement/smappservice/status-swift.property
@property(readonly) SMAppServiceStatus status;
// https://developer.apple.com/documentation/servicemanagement/smappservice/register()
- (BOOL)registerAndReturnError:(NSError* _Nullable* _Nullable)error;
// https://developer.apple.com/documentation/servicemanagement/smappservice/unregister()
- (BOOL)unregisterAndReturnError:(NSError* _Nullable* _Nullable)error;
// https://developer.apple.com/documentation/servicemanagement/smappservice/opensystemsettingsloginitems()
+ (void)openSystemSettingsLoginItems;
@end
