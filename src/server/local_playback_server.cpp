#include "server/local_playback_server.h"

#include "server/accept_errors.h"
#include "server/connection_manager.h"
#include "server/request_handler.h"

#include <asio/ip/address_v4.hpp>
#include <asio/ip/address_v6.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/steady_timer.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <system_error>
#include <utility>

namespace hummingtide {

namespace {

// Long enough not to spin while descriptors are short, short enough to serve again promptly.
constexpr std::chrono::milliseconds kAcceptRetryDelay{50};

asio::ip::tcp::acceptor openLoopbackAcceptor(asio::io_context& context,
                                             const asio::ip::tcp::endpoint& endpoint) {
    asio::ip::tcp::acceptor acceptor(context);
    acceptor.open(endpoint.protocol());
    if (endpoint.address().is_v6()) {
        // IPv6 alone: 127.0.0.1 has its own socket, and a dual-stack one would take other
        // addresses too.
        acceptor.set_option(asio::ip::v6_only(true));
    }
    // A restarted helper may bind while connections it closed linger in TIME_WAIT; a port that
    // another socket listens on is still refused.
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
#if defined(TCP_DEFER_ACCEPT)
    // Linux hands over a connection only once its first bytes have arrived (or after about a
    // second without any): the first read then finds the head waiting instead of an empty socket,
    // which saves a wake-up per request, and a peer that connects and sends nothing holds no
    // descriptor of the helper's meanwhile.
    const int deferSeconds = 1;
    (void)::setsockopt(acceptor.native_handle(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds,
                       sizeof deferSeconds);
#endif
    return acceptor;
}

// The system has no IPv6 loopback (IPv6 switched off, or not built in): then `localhost` can only
// be 127.0.0.1, and nothing needs saying.
bool meansNoIpv6Loopback(const std::error_code& error) {
    return error == std::errc::address_not_available ||
           error == std::errc::address_family_not_supported ||
           error == std::errc::protocol_not_supported;
}

// One listening socket and its accept loop. Touched on the server queue only, after
// construction.
struct Listener {
    explicit Listener(asio::ip::tcp::acceptor bound)
        : acceptor(std::move(bound)), retryTimer(acceptor.get_executor()) {}

    void close() {
        std::error_code ignored;
        acceptor.close(ignored);
        retryTimer.cancel();
    }

    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer retryTimer;
};

}  // namespace

// Everything the server owns. Handlers hold it weakly: once the server is destroyed they do
// nothing more. Its listeners are touched on the queue only, after construction.
struct LocalPlaybackServer::State : std::enable_shared_from_this<State> {
    State(std::shared_ptr<PlaybackService> playback, std::shared_ptr<PlaybackWatchers> watchers,
          std::uint16_t port, std::chrono::milliseconds headDeadline,
          std::chrono::milliseconds streamKeepAlive)
        : queue(std::make_shared<SerialQueue>(kServerQueueLabel)),
          ipv4(openLoopbackAcceptor(queue->context(), {asio::ip::address_v4::loopback(), port})),
          listeningPort(ipv4.acceptor.local_endpoint().port()),
          connections(std::make_shared<ConnectionManager>(
              queue, RequestHandler(std::move(playback), listeningPort), std::move(watchers),
              headDeadline, streamKeepAlive)) {
        openIpv6();
    }

    // Browsers resolve `localhost` to ::1 as well as 127.0.0.1: were [::1] left free, any local
    // user could answer the helper's pages there. At the port 127.0.0.1 got, so that a test's
    // free port is one port for both.
    void openIpv6() {
        try {
            ipv6.emplace(openLoopbackAcceptor(queue->context(),
                                              {asio::ip::address_v6::loopback(), listeningPort}));
            localhost = LocalhostName::served;
        } catch (const std::system_error& failure) {
            if (meansNoIpv6Loopback(failure.code())) {
                localhost = LocalhostName::ipv4Only;
                return;
            }
            reportListenerFailure(failure.code());
            localhost = LocalhostName::notServed;
        }
    }

    void startAccepting(FailureHandler handler) {
        if (accepting) {
            return;
        }
        accepting = true;
        onFailure = std::move(handler);
        acceptNext(ipv4);
        if (ipv6) {
            acceptNext(*ipv6);
        }
    }

    void stopAccepting() {
        accepting = false;
        onFailure = {};
        ipv4.close();
        if (ipv6) {
            ipv6->close();
        }
    }

    void stopServing() {
        stopAccepting();
        connections->closeStreams();
    }

    void acceptNext(Listener& listener) {
        listener.acceptor.async_accept(
            [weak = weak_from_this(), listener = &listener](const std::error_code& error,
                                                            asio::ip::tcp::socket socket) {
                if (const auto self = weak.lock()) {
                    self->onAccepted(*listener, error, std::move(socket));
                }
            });
    }

    void onAccepted(Listener& listener, const std::error_code& error,
                    asio::ip::tcp::socket socket) {
        if (!accepting) {
            return;  // cancelled meanwhile
        }
        if (!error) {
            connections->accept(std::move(socket));
            acceptNext(listener);
            return;
        }
        if (isTransientAcceptError(error)) {
            // Accepting again at once would fail again at once: wait instead of spinning.
            listener.retryTimer.expires_after(kAcceptRetryDelay);
            listener.retryTimer.async_wait(
                [weak = weak_from_this(), listener = &listener](const std::error_code& waitError) {
                    const auto self = weak.lock();
                    if (self && !waitError && self->accepting) {
                        self->acceptNext(*listener);
                    }
                });
            return;
        }
        if (&listener != &ipv4) {
            // 127.0.0.1, the address pages use, goes on.
            listener.close();
            reportListenerFailure(error);
            return;
        }
        // No connection can come any more: the port is given back rather than left to hold
        // clients in its backlog, and the owner learns that nothing is served.
        const FailureHandler handler = std::exchange(onFailure, {});
        stopAccepting();
        reportListenerFailure(error);
        if (handler) {
            handler();
        }
    }

    // Destroyed last: the sockets below belong to its io_context. Connections share it.
    std::shared_ptr<SerialQueue> queue;
    Listener ipv4;
    std::optional<Listener> ipv6;
    std::uint16_t listeningPort;
    LocalhostName localhost = LocalhostName::ipv4Only;
    std::shared_ptr<ConnectionManager> connections;
    bool accepting = false;
    FailureHandler onFailure;
};

LocalPlaybackServer::LocalPlaybackServer(std::shared_ptr<PlaybackService> playback,
                                         std::shared_ptr<PlaybackWatchers> watchers,
                                         std::uint16_t port, std::chrono::milliseconds headDeadline,
                                         std::chrono::milliseconds streamKeepAlive)
    : state_(std::make_shared<State>(std::move(playback), std::move(watchers), port, headDeadline,
                                     streamKeepAlive)) {}

LocalPlaybackServer::~LocalPlaybackServer() {
    // Every connection still open ends with the server: streams would otherwise stay open with
    // nothing left to feed them, and a /playback answer that comes later finds its connection
    // closed.
    const std::shared_ptr<SerialQueue> queue = state_->queue;
    if (queue->isCurrent()) {
        state_->connections->closeAll();
    } else {
        queue->post([connections = state_->connections] { connections->closeAll(); });
    }
    // A handler running right now may still hold the state. Waiting for it to finish means that
    // every event after destruction finds the server gone.
    state_.reset();
    if (!queue->isCurrent()) {
        queue->drain();
    }
}

void LocalPlaybackServer::start(FailureHandler onFailure) {
    state_->queue->post([state = state_, onFailure = std::move(onFailure)]() mutable {
        state->startAccepting(std::move(onFailure));
    });
}

void LocalPlaybackServer::cancel() {
    if (state_->queue->isCurrent()) {
        state_->stopServing();
        return;
    }
    state_->queue->post([state = state_] { state->stopServing(); });
    // So that the port and the streams are closed once cancel() returns.
    state_->queue->drain();
}

std::uint16_t LocalPlaybackServer::port() const {
    return state_->listeningPort;
}

LocalhostName LocalPlaybackServer::localhost() const {
    return state_->localhost;
}

}  // namespace hummingtide
