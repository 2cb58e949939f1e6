#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace asio {
class io_context;
}  // namespace asio

namespace hummingtide {

// A wait of the watchers on the playback queue's loop: for the next confirming reading, and for the
// end of a burst of announcements. The application's runs out on the loop; a test's runs out when
// the test says, so that it can show what the reading due then does, or that none is coming,
// without waiting for time to pass.
class LoopTimer {
  public:
    using Due = std::function<void()>;
    using Make = std::function<std::unique_ptr<LoopTimer>(asio::io_context& loop)>;

    // The application's: a timer on `loop`.
    static std::unique_ptr<LoopTimer> onLoop(asio::io_context& loop);

    virtual ~LoopTimer() = default;

    // On the loop's thread: `due` runs there once `after` has passed, unless the timer is set
    // again or called off before.
    virtual void set(std::chrono::milliseconds after, Due due) = 0;
    // On the loop's thread.
    virtual void callOff() = 0;
};

}  // namespace hummingtide
