#include "platform/automation_permission.h"

#include <utility>

namespace hummingtide {

AutomationPermission::AutomationPermission(System system) : system_(std::move(system)) {}

bool AutomationPermission::refused() {
    const std::optional<int> running = system_.runningPlayer();
    if (!running) {
        return false;  // a player that does not run has refused nothing; nothing is asked
    }
    std::lock_guard lock(mutex_);
    if (askedFor_ != running) {
        refused_ = system_.refuses(*running);
        askedFor_ = running;
    }
    return refused_;
}

void AutomationPermission::readingRefused() {
    std::lock_guard lock(mutex_);
    askedFor_.reset();
}

}  // namespace hummingtide
