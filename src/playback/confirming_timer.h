#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace asio {
class io_context;
}  // namespace asio

namespace hummingtide {

// The wait before the watchers' next confirming reading. The application's runs out on the
// playback queue's loop; a test's runs out when the test says, so that it can show what a
// confirming reading does, or that none is coming, without waiting for time to pass.
class ConfirmingTimer {
  public:
    using Due = std::function<void()>;
    using Make = std::function<std::unique_ptr<ConfirmingTimer>(asio::io_context& loop)>;

    // The application's: a timer on `loop`.
    static std::unique_ptr<ConfirmingTimer> onLoop(asio::io_context& loop);

    virtual ~ConfirmingTimer() = default;

    // On the loop's thread: `due` runs there once `after` has passed, unless the timer is set
    // again or called off before.
    virtual void set(std::chrono::milliseconds after, Due due) = 0;
    // On the loop's thread.
    virtual void callOff() = 0;
};

}  // namespace hummingtide
