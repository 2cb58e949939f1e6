#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace hummingtide::testing {

// A D-Bus session bus of the test's own: a dbus-daemon listening on a unix socket in a fresh
// temporary directory, with a configuration that allows everything and activates nothing unless a
// service directory is given. While the object lives, DBUS_SESSION_BUS_ADDRESS names this bus for
// the whole process; the previous value comes back on destruction. Make it before starting threads
// that read the environment.
class PrivateSessionBus {
  public:
    // `serviceDirectory`: .service files the daemon may activate (none when empty).
    // Throws std::runtime_error when the daemon cannot be started.
    explicit PrivateSessionBus(std::optional<std::filesystem::path> serviceDirectory = {});
    ~PrivateSessionBus();

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }
    pid_t pid() const { return pid_; }

    // Ends the daemon now (as if the session ended); the environment keeps naming the dead bus
    // until destruction.
    void stop();

  private:
    std::filesystem::path directory_;
    std::string address_;
    pid_t pid_ = -1;
    std::optional<std::string> previousAddress_;
};

}  // namespace hummingtide::testing
