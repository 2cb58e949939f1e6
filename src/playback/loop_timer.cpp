#include "playback/loop_timer.h"

#include <asio/steady_timer.hpp>

#include <utility>

namespace hummingtide {

namespace {

class AsioLoopTimer final : public LoopTimer {
  public:
    explicit AsioLoopTimer(asio::io_context& loop) : timer_(loop) {}

    void set(std::chrono::milliseconds after, Due due) override {
        // Setting the expiry again cancels the wait before, whose handler then does nothing.
        timer_.expires_after(after);
        timer_.async_wait([due = std::move(due)](const std::error_code& error) {
            if (!error) {
                due();
            }
        });
    }

    void callOff() override { timer_.cancel(); }

  private:
    asio::steady_timer timer_;
};

}  // namespace

std::unique_ptr<LoopTimer> LoopTimer::onLoop(asio::io_context& loop) {
    return std::make_unique<AsioLoopTimer>(loop);
}

}  // namespace hummingtide
