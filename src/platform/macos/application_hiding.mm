#include "platform/macos/mac_system.h"

#import <AppKit/AppKit.h>

#include <functional>
#include <utility>

// Passes on AppKit's word that the application was hidden or shown again (main thread).
@interface HTApplicationHidingObserver : NSObject {
  @public
    std::function<void()> changed;
}
- (void)hidingChanged:(NSNotification*)notification;
@end

@implementation HTApplicationHidingObserver
- (void)hidingChanged:(NSNotification*)notification {
    (void)notification;
    if (changed) {
        changed();
    }
}
@end

namespace hummingtide {

namespace {

class AppKitHiding final : public ApplicationHiding {
  public:
    explicit AppKitHiding(std::function<void()> changed) {
        @autoreleasepool {
            observer_ = [[HTApplicationHidingObserver alloc] init];
            observer_->changed = std::move(changed);
            NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
            [center addObserver:observer_
                       selector:@selector(hidingChanged:)
                           name:NSApplicationDidHideNotification
                         object:nil];
            [center addObserver:observer_
                       selector:@selector(hidingChanged:)
                           name:NSApplicationDidUnhideNotification
                         object:nil];
        }
    }
    AppKitHiding(const AppKitHiding&) = delete;
    AppKitHiding& operator=(const AppKitHiding&) = delete;

    ~AppKitHiding() override {
        @autoreleasepool {
            [[NSNotificationCenter defaultCenter] removeObserver:observer_];
            observer_->changed = nullptr;
            observer_ = nil;
        }
    }

    bool hidden() const override {
        @autoreleasepool {
            return [[NSApplication sharedApplication] isHidden];
        }
    }

  private:
    HTApplicationHidingObserver* observer_ = nil;
};

}  // namespace

std::unique_ptr<ApplicationHiding> macos::watchApplicationHiding(std::function<void()> changed) {
    return std::make_unique<AppKitHiding>(std::move(changed));
}

}  // namespace hummingtide
