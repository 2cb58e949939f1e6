#include "platform/login_items.h"

#import <Foundation/Foundation.h>
#import <ServiceManagement/ServiceManagement.h>

namespace hummingtide {

namespace {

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
};

}  // namespace

std::unique_ptr<LoginItems> makePlatformLoginItems() {
    return std::make_unique<MainAppServiceLoginItems>();
}

}  // namespace hummingtide
