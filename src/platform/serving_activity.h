#pragma once

namespace hummingtide {

// Tells the system that the helper does work for the user while nobody looks at it: a page may
// ask at any moment while the window is hidden, which is nearly always, and must be answered at
// once. On macOS this keeps App Nap from throttling the process (its timers and its sockets);
// elsewhere nothing throttles a process that waits on a socket (System::beginServing gives
// nothing). The activity lasts until the object is destroyed.
class ServingActivity {
  public:
    virtual ~ServingActivity() = default;
};

}  // namespace hummingtide
