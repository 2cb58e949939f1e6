#include "loopback_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace hummingtide::testing {

namespace {

sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::error_code lastError() {
    return {errno, std::system_category()};
}

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

SocketAddress numericAddress(const std::string& address, std::uint16_t port) {
    SocketAddress result;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&result.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        result.length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        result.length = sizeof *v6;
    } else {
        throw std::invalid_argument("not a numeric address: " + address);
    }
    return result;
}

}  // namespace

LoopbackClient::LoopbackClient() : LoopbackClient(Family{AF_INET}) {}

LoopbackClient::LoopbackClient(Family family) : socket_(::socket(family.value, SOCK_STREAM, 0)) {
    if (socket_ < 0) {
        throw std::system_error(lastError(), "socket");
    }
    const int on = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

LoopbackClient::LoopbackClient(std::uint16_t port) : LoopbackClient() {
    connect(port);
}

LoopbackClient::LoopbackClient(const std::string& address, std::uint16_t port)
    : LoopbackClient(Family{numericAddress(address, port).storage.ss_family}) {
    const SocketAddress target = numericAddress(address, port);
    if (::connect(socket_, target.get(), target.length) != 0) {
        throw std::system_error(lastError(), "connect");
    }
}

void LoopbackClient::connect(std::uint16_t port) {
    const sockaddr_in address = loopbackAddress(port);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::system_error(lastError(), "connect");
    }
}

LoopbackClient::~LoopbackClient() {
    ::close(socket_);
}

void LoopbackClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(lastError(), "send");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void LoopbackClient::finishSending() {
    ::shutdown(socket_, SHUT_WR);
}

std::optional<std::string> LoopbackClient::readUntilClosed(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string received;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{socket_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) == 0) {
            return std::nullopt;
        }
        const ssize_t count = ::recv(socket_, buffer, sizeof buffer, 0);
        if (count > 0) {
            received.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno == ECONNRESET) {
            return received;
        } else if (errno != EINTR) {
            throw std::system_error(lastError(), "recv");
        }
    }
}

bool LoopbackClient::staysQuietFor(std::chrono::milliseconds wait) {
    pollfd readable{socket_, POLLIN, 0};
    return ::poll(&readable, 1, static_cast<int>(wait.count())) == 0;
}

std::optional<std::string> LoopbackClient::receive(std::chrono::milliseconds limit) {
    pollfd readable{socket_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(limit.count())) == 0) {
        return std::nullopt;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::recv(socket_, buffer, sizeof buffer, 0);
        if (count >= 0) {
            return std::string(buffer, static_cast<std::size_t>(count));
        }
        if (errno == ECONNRESET) {
            return std::string();
        }
        if (errno != EINTR) {
            throw std::system_error(lastError(), "recv");
        }
    }
}

void LoopbackClient::shrinkReceiveBuffer() {
    const int smallest = 1;  // the system raises it to its minimum
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
}

std::string exchange(std::uint16_t port, std::string_view request) {
    LoopbackClient client(port);
    client.send(request);
    client.finishSending();
    std::optional<std::string> response = client.readUntilClosed();
    EXPECT_TRUE(response.has_value()) << "the server did not close the connection";
    return response.value_or("");
}

int listeningDescriptor(std::uint16_t port) {
    for (int fd = 0; fd < 4096; ++fd) {
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_in address{};
        socklen_t addressSize = sizeof address;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port) {
            return fd;
        }
    }
    return -1;
}

std::error_code bindWithoutReuse(std::uint16_t port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) {
        return lastError();
    }
    const sockaddr_in address = loopbackAddress(port);
    std::error_code result;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        result = lastError();
    }
    ::close(socket);
    return result;
}

std::error_code tryConnect(const std::string& address, std::uint16_t port) {
    const SocketAddress target = numericAddress(address, port);
    const int client = ::socket(target.storage.ss_family, SOCK_STREAM, 0);
    if (client < 0) {
        return lastError();
    }
    std::error_code result;
    if (::connect(client, target.get(), target.length) != 0) {
        result = lastError();
    }
    ::close(client);
    return result;
}

Ipv6LoopbackListener::Ipv6LoopbackListener() {
    const int listening = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (listening < 0) {
        return;
    }
    const int on = 1;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    if (::setsockopt(listening, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0 ||
        ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 8) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listening);
        return;
    }
    socket_ = listening;
    port_ = ntohs(address.sin6_port);
}

Ipv6LoopbackListener::~Ipv6LoopbackListener() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

int statusOf(std::string_view response) {
    // "HTTP/1.1 200 OK..."
    int status = 0;
    if (response.size() >= 12) {
        std::from_chars(response.data() + 9, response.data() + 12, status);
    }
    return status;
}

std::string_view bodyOf(std::string_view response) {
    const auto headEnd = response.find("\r\n\r\n");
    return headEnd == std::string_view::npos ? std::string_view{} : response.substr(headEnd + 4);
}

}  // namespace hummingtide::testing
