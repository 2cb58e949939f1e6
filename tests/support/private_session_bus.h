#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace hummingtide::testing {

// A D-Bus session bus of the test's own: a dbus-daemon listening on a unix socket in a fresh
// temporary directory (its address names only that socket, as a session bus under systemd does),
// with a configuration that allows everything and activates nothing unless a service directory is
// given. While the object lives, DBUS_SESSION_BUS_ADDRESS names this bus for the whole process; the
// previous value comes back on destruction. Make it before starting threads that read the
// environment.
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
    // Ends the daemon if it runs and starts a new one at the same address (a bus restarted within
    // the session). Nobody is connected to the new one, and no name is owned on it.
    void restart();

  private:
    // Starts a daemon on the socket and returns the address it prints once it listens.
    std::string startDaemon();

    std::filesystem::path directory_;
    std::filesystem::path configuration_;
    std::string address_;
    pid_t pid_ = -1;
    std::optional<std::string> previousAddress_;
};

}  // namespace hummingtide::testing
