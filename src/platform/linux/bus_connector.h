#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace sdbus {
class IConnection;
}  // namespace sdbus

namespace hummingtide {

// The session bus's address as sd-bus would find it: DBUS_SESSION_BUS_ADDRESS, or else the
// socket "bus" in XDG_RUNTIME_DIR; nothing when neither is set. Read on the main thread, at start:
// reading the environment while another thread may change it is a race.
std::optional<std::string> sessionBusAddressFromEnvironment();

// Opens connections to the bus at one address. Opening includes the bus's handshake, which sd-bus
// runs to its end with no limit of its own that matters here (90 s), so it runs on a thread of its
// own and is waited for only as long as the caller allows. An attempt that outlasts the wait is
// kept: the next connect() waits for the same attempt again, so a bus that never answers holds one
// thread and one socket, not one per reading.
class BusConnector {
  public:
    struct Result {
        std::unique_ptr<sdbus::IConnection> connection;  // nothing: no connection now
        bool stillOpening = false;  // the handshake goes on; the next connect() waits for it
    };

    explicit BusConnector(std::string address);
    // An attempt still under way is abandoned: its thread closes whatever it gets.
    ~BusConnector();

    // Moved into the query that keeps it; never assigned, which would drop an attempt without
    // abandoning it.
    BusConnector(BusConnector&&) noexcept;
    BusConnector& operator=(BusConnector&&) = delete;

    Result connect(std::chrono::milliseconds limit);

  private:
    struct Attempt;

    std::string address_;
    std::shared_ptr<Attempt> attempt_;
};

// Lets `connection` go on a thread of its own. Closing flushes what is still queued for the bus,
// which a bus that stopped answering can make wait for many seconds; nothing that lets a
// connection go (a lost bus, quit) may wait for that.
void closeInBackground(std::unique_ptr<sdbus::IConnection> connection);

}  // namespace hummingtide
