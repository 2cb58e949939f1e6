#pragma once

#include <functional>
#include <mutex>
#include <optional>

namespace hummingtide {

// Whether the user has refused this application control of the player, asked of the system only
// while the player runs and then kept: the system's check may block (it has been seen to hang for
// a target that is not running), and the answer holds for as long as the same player process runs.
// Asked again once the player's process changes, or once a reading was refused again.
class AutomationPermission {
  public:
    struct System {
        // The running player's process identifier, or nothing when it does not run.
        std::function<std::optional<int>()> runningPlayer;
        // Asks, without prompting, whether control of that process is refused.
        std::function<bool(int process)> refuses;
    };

    explicit AutomationPermission(System system);

    // Any thread, after a reading came back empty.
    bool refused();
    // Any thread: a reading was just refused; the kept answer no longer holds.
    void readingRefused();

  private:
    System system_;
    std::mutex mutex_;
    std::optional<int> askedFor_;  // the process the kept answer is about
    bool refused_ = false;
};

}  // namespace hummingtide
