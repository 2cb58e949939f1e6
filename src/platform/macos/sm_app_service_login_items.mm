#include "platform/login_items.h"
#include "platform/macos/app_location.h"
#include "platform/macos/mac_system.h"

#import <Foundation/Foundation.h>
#import <ServiceManagement/ServiceManagement.h>

#include <dlfcn.h>
#include <sys/statvfs.h>

namespace hummingtide {

namespace {

// Security.framework's answer whether a URL is App Translocation's copy. The function has been
// there since macOS 10.12 but is in no header of the SDK, so it is looked up by name (as Sparkle
// does); where it is missing, the path alone decides.
using IsTranslocatedUrl = Boolean (*)(CFURLRef url, bool* isTranslocated, CFErrorRef* error);

bool systemSaysTranslocated(NSString* bundlePath) {
    static const auto isTranslocatedUrl =
        reinterpret_cast<IsTranslocatedUrl>(dlsym(RTLD_DEFAULT, "SecTranslocateIsTranslocatedURL"));
    bool translocated = false;
    if (isTranslocatedUrl == nullptr ||
        !isTranslocatedUrl((__bridge CFURLRef)[NSURL fileURLWithPath:bundlePath], &translocated,
                           nullptr)) {
        return false;
    }
    return translocated;
}

bool onReadOnlyVolume(const char* path) {
    struct statvfs volume;
    if (statvfs(path, &volume) != 0) {
        return false;
    }
    return (volume.f_flag & ST_RDONLY) != 0;
}

// The application itself as a login item, held by ServiceManagement.
class MainAppServiceLoginItems final : public LoginItems {
  public:
    Status status() const override {
        @autoreleasepool {
            switch (SMAppService.mainAppService.status) {
                case SMAppServiceStatusNotRegistered:
                    return Status::notRegistered;
                case SMAppServiceStatusEnabled:
                    return Status::enabled;
                case SMAppServiceStatusRequiresApproval:
                    return Status::requiresApproval;
                case SMAppServiceStatusNotFound:
                    return Status::notFound;
            }
            // A state of a later macOS: not one in which the application starts at login.
            return Status::notFound;
        }
    }

    bool registerLoginItem() override {
        @autoreleasepool {
            NSError* error = nil;
            // The reason of a refusal is neither shown nor logged; only the outcome counts.
            return [SMAppService.mainAppService registerAndReturnError:&error] == YES;
        }
    }

    bool unregisterLoginItem() override {
        @autoreleasepool {
            NSError* error = nil;
            return [SMAppService.mainAppService unregisterAndReturnError:&error] == YES;
        }
    }

    void openSystemSettingsLoginItems() override {
        @autoreleasepool {
            [SMAppService openSystemSettingsLoginItems];
        }
    }

    AppLocation appLocation() const override {
        @autoreleasepool {
            NSString* bundlePath = NSBundle.mainBundle.bundlePath;
            if (bundlePath.length == 0) {
                return AppLocation::installed;  // nothing to tell the user about
            }
            const char* path = bundlePath.fileSystemRepresentation;
            return appLocationOf(path, systemSaysTranslocated(bundlePath), onReadOnlyVolume(path));
        }
    }
};

}  // namespace

std::unique_ptr<LoginItems> macos::makeMainAppServiceLoginItems() {
    return std::make_unique<MainAppServiceLoginItems>();
}

}  // namespace hummingtide
