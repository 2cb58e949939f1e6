#pragma once

#include <functional>
#include <mutex>

namespace hummingtide {

// A listener that one thread calls while another may replace it. Replacing waits for a call in
// progress, so that once it returns the listener replaced is never called again.
class ListenerSlot {
  public:
    using Listener = std::function<void()>;

    void set(Listener listener);
    // Calls the listener, when there is one.
    void call();

  private:
    // Held while the listener runs.
    std::mutex mutex_;
    Listener listener_;
};

}  // namespace hummingtide
