#include "server/local_playback_server.h"

#include "server/accept_errors.h"
#include "server/connection_manager.h"
#include "server/request_handler.h"

#include <asio/ip/address_v4.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <utility>

namespace hummingtide {

namespace {

// Long enough not to spin while descriptors are short, short enough to serve again promptly.
constexpr std::chrono::milliseconds kAcceptRetryDelay{50};

asio::ip::tcp::acceptor openLoopbackAcceptor(asio::io_context& context, std::uint16_t port) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    asio::ip::tcp::acceptor acceptor(context);
    acceptor.open(endpoint.protocol());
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

}  // namespace

// Everything the server owns. Handlers hold it weakly: once the server is destroyed they do
// nothing more. Its acceptor and timer are touched on the queue only, after construction.
struct LocalPlaybackServer::State : std::enable_shared_from_this<State> {
    State(std::shared_ptr<PlaybackService> playback, std::shared_ptr<PlaybackWatchers> watchers,
          std::uint16_t port, std::chrono::milliseconds headDeadline)
        : queue(std::make_shared<SerialQueue>(kServerQueueLabel)),
          acceptor(openLoopbackAcceptor(queue->context(), port)),
          retryTimer(queue->context()),
          listeningPort(acceptor.local_endpoint().port()),
          connections(std::make_shared<ConnectionManager>(
              queue, RequestHandler(std::move(playback), listeningPort), std::move(watchers),
              headDeadline)) {}

    void startAccepting(FailureHandler handler) {
        if (accepting) {
            return;
        }
        accepting = true;
        onFailure = std::move(handler);
        acceptNext();
    }

    void stopAccepting() {
        accepting = false;
        onFailure = {};
        std::error_code ignored;
        acceptor.close(ignored);
        retryTimer.cancel();
    }

    void stopServing() {
        stopAccepting();
        connections->closeStreams();
    }

    void acceptNext() {
        acceptor.async_accept(
            [weak = weak_from_this()](const std::error_code& error, asio::ip::tcp::socket socket) {
                if (const auto self = weak.lock()) {
                    self->onAccepted(error, std::move(socket));
                }
            });
    }

    void onAccepted(const std::error_code& error, asio::ip::tcp::socket socket) {
        if (!accepting) {
            return;  // cancelled meanwhile
        }
        if (!error) {
            connections->accept(std::move(socket));
            acceptNext();
            return;
        }
        if (isTransientAcceptError(error)) {
            // Accepting again at once would fail again at once: wait instead of spinning.
            retryTimer.expires_after(kAcceptRetryDelay);
            retryTimer.async_wait([weak = weak_from_this()](const std::error_code& waitError) {
                const auto self = weak.lock();
                if (self && !waitError && self->accepting) {
                    self->acceptNext();
                }
            });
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
    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer retryTimer;
    std::uint16_t listeningPort;
    std::shared_ptr<ConnectionManager> connections;
    bool accepting = false;
    FailureHandler onFailure;
};

LocalPlaybackServer::LocalPlaybackServer(std::shared_ptr<PlaybackService> playback,
                                         std::shared_ptr<PlaybackWatchers> watchers,
                                         std::uint16_t port, std::chrono::milliseconds headDeadline)
    : state_(
          std::make_shared<State>(std::move(playback), std::move(watchers), port, headDeadline)) {}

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

}  // namespace hummingtide
