#include "platform/macos/mac_system.h"

#import <Foundation/Foundation.h>

namespace hummingtide {

namespace {

constexpr NSActivityOptions kServingActivityOptions =
    NSActivityUserInitiatedAllowingIdleSystemSleep & ~NSActivitySuddenTerminationDisabled;

// An NSProcessInfo activity, the documented way to keep App Nap away. User-initiated, because a
// page the user looks at is waiting for the answer; idle system sleep stays allowed, since
// nothing is lost when the whole Mac sleeps: the page asks again once it wakes. Sudden
// termination stays allowed too (the user-initiated options would switch it off): the helper
// keeps no files and nothing unsaved, so a logout that ends it at once loses nothing, and a page
// whose stream drops tries again.
class ProcessInfoActivity final : public ServingActivity {
  public:
    ProcessInfoActivity() {
        @autoreleasepool {
            activity_ = [[NSProcessInfo processInfo]
                beginActivityWithOptions:kServingActivityOptions
                                  reason:@"Answering the Hummingtide page on this computer"];
        }
    }
    ProcessInfoActivity(const ProcessInfoActivity&) = delete;
    ProcessInfoActivity& operator=(const ProcessInfoActivity&) = delete;

    ~ProcessInfoActivity() override {
        @autoreleasepool {
            [[NSProcessInfo processInfo] endActivity:activity_];
            activity_ = nil;
        }
    }

  private:
    id<NSObject> activity_ = nil;  // strong (ARC): the system ends an activity that is released
};

}  // namespace

std::unique_ptr<ServingActivity> macos::beginUserInitiatedActivity() {
    return std::make_unique<ProcessInfoActivity>();
}

}  // namespace hummingtide
