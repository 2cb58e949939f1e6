#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace hummingtide::testing {

using namespace std::chrono_literals;

// A plain blocking TCP client on 127.0.0.1, so tests see exactly the bytes on the wire.
class LoopbackClient {
  public:
    // Makes the socket only; connect() later.
    LoopbackClient();
    explicit LoopbackClient(std::uint16_t port);
    // Connected to a numeric address, IPv4 or IPv6.
    LoopbackClient(const std::string& address, std::uint16_t port);
    ~LoopbackClient();

    void connect(std::uint16_t port);

    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    // Each call is one write with Nagle off, so separate calls reach the server as separate
    // segments.
    void send(std::string_view bytes);
    void finishSending();

    // Everything the server sends until it closes the connection; nothing when it has not closed
    // within `limit`.
    std::optional<std::string> readUntilClosed(std::chrono::milliseconds limit = 5s);

    // True when neither a byte nor the end of the connection arrives within `wait`.
    bool staysQuietFor(std::chrono::milliseconds wait);

    // One read: the bytes that arrived, an empty text once the server has closed the connection,
    // nothing when neither happens within `limit`.
    std::optional<std::string> receive(std::chrono::milliseconds limit);

    // Before connect(): a receive buffer as small as the system allows, so that a client that
    // stops reading holds little and the server soon has to keep what it sends.
    void shrinkReceiveBuffer();

  private:
    struct Family {
        int value;
    };
    explicit LoopbackClient(Family family);

    int socket_ = -1;
};

// Sends `request`, finishes sending and returns the whole answer (empty when none came).
std::string exchange(std::uint16_t port, std::string_view request);

// Tries a TCP connection to `address` (numeric, IPv4 or IPv6) and closes it again: no error when
// something accepted it.
std::error_code tryConnect(const std::string& address, std::uint16_t port);

// This process's socket listening on 127.0.0.1:`port`, or -1.
int listeningDescriptor(std::uint16_t port);

// Binds a fresh socket to 127.0.0.1:`port` without SO_REUSEADDR, then closes it: no error when
// no socket holds the port.
std::error_code bindWithoutReuse(std::uint16_t port);

// A socket listening on [::1] at a free port, IPv6 only, as another program would hold the port
// there. False, with no socket, where the system has no IPv6 loopback.
class Ipv6LoopbackListener {
  public:
    Ipv6LoopbackListener();
    ~Ipv6LoopbackListener();
    Ipv6LoopbackListener(const Ipv6LoopbackListener&) = delete;
    Ipv6LoopbackListener& operator=(const Ipv6LoopbackListener&) = delete;

    explicit operator bool() const { return socket_ >= 0; }
    std::uint16_t port() const { return port_; }

  private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};

// The parts of one HTTP answer that routing decides.
int statusOf(std::string_view response);
std::string_view bodyOf(std::string_view response);

}  // namespace hummingtide::testing
