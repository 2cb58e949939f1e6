#include "common/listener_slot.h"

#include <utility>

namespace hummingtide {

void ListenerSlot::set(Listener listener) {
    Listener replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(listener_, std::move(listener));
    }
    // Let go outside the lock: what the listener holds may take locks of its own.
}

void ListenerSlot::call() {
    std::lock_guard lock(mutex_);
    if (listener_) {
        listener_();
    }
}

}  // namespace hummingtide
