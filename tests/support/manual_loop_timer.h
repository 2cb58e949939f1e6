#pragma once

#include "common/serial_queue.h"
#include "playback/loop_timer.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace hummingtide::testing {

// The watchers' confirming timer, run out when the test says: no confirming reading comes by
// itself, and the test can see whether one is waiting, so that "nothing more is read" is a fact
// it checks rather than a pause it waits out. Give timers() to one set of watchers.
class ManualLoopTimer {
  public:
    LoopTimer::Make timers() const {
        return [state = state_](asio::io_context&) { return std::make_unique<Timer>(state); };
    }

    // Any thread: whether a confirming reading is waiting for its interval.
    bool waiting() const {
        std::lock_guard lock(state_->mutex);
        return state_->due.has_value();
    }

    // Runs out the waiting timer now, on `playbackQueue` as the watchers' own would; false when
    // none is set.
    bool runOut(SerialQueue& playbackQueue) const {
        bool ran = false;
        playbackQueue.runAndWait([this, &ran] {
            std::optional<LoopTimer::Due> due;
            {
                std::lock_guard lock(state_->mutex);
                due = std::exchange(state_->due, std::nullopt);
            }
            if (due) {
                (*due)();
                ran = true;
            }
        });
        return ran;
    }

  private:
    struct State {
        std::mutex mutex;
        std::optional<LoopTimer::Due> due;
    };

    class Timer final : public LoopTimer {
      public:
        explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void set(std::chrono::milliseconds, Due due) override {
            std::lock_guard lock(state_->mutex);
            state_->due = std::move(due);
        }
        void callOff() override {
            std::lock_guard lock(state_->mutex);
            state_->due.reset();
        }

      private:
        std::shared_ptr<State> state_;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace hummingtide::testing
