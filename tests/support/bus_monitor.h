#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

struct sd_bus;

namespace hummingtide::testing {

// A method call as it crossed the bus.
struct ObservedCall {
    std::string sender;
    std::string destination;
    std::string member;
    // Whether the call let the bus start a service for its destination (no NO_AUTO_START flag).
    bool mayAutoStart = true;
};

// Watches every method call on a bus as the bus's monitoring interface shows it (what
// `dbus-monitor` does), header flags included, which neither side of a call can see in sdbus-c++.
class BusMonitor {
  public:
    // Throws std::runtime_error when the bus cannot be reached or refuses the monitor.
    explicit BusMonitor(const std::string& address);
    ~BusMonitor();

    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    // The next call of `member`, skipping others; nothing when none crossed within `timeout`.
    std::optional<ObservedCall> nextCall(const std::string& member,
                                         std::chrono::milliseconds timeout);

  private:
    sd_bus* bus_ = nullptr;
};

}  // namespace hummingtide::testing
