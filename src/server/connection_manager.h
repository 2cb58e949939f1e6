#pragma once

#include "common/serial_queue.h"
#include "server/request_handler.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <set>
#include <span>
#include <vector>

namespace hummingtide {

class Connection;
class EventStream;
class PlaybackWatchers;

// The most accepted connections kept at once without a complete request head. A browser sends its
// head at once and opens six connections per host, so only idle or trickling peers ever reach it;
// one more closes the oldest of them, so that they can fill neither the descriptor table nor
// the memory, and a request whose head comes with its connection is always served.
inline constexpr std::size_t kMostConnectionsWithoutHead = 256;

// Every connection one server has open, request connections and event streams alike, and what
// they share: the request handler, the head deadline and the watchers that feed the streams. A
// connection is kept here from its accept until it ends, and ends itself through ended(); the
// server ends what is still open with closeAll(), as Asio's example server does with its
// connection manager. Connections hold the manager, and through it the queue whose loop their
// sockets belong to. On the server queue only, after construction.
class ConnectionManager : public std::enable_shared_from_this<ConnectionManager> {
  public:
    ConnectionManager(std::shared_ptr<SerialQueue> queue, RequestHandler handler,
                      std::shared_ptr<PlaybackWatchers> watchers,
                      std::chrono::milliseconds headDeadline,
                      std::chrono::milliseconds streamKeepAlive);
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    // A connection for `socket`, which reads its request head.
    void accept(asio::ip::tcp::socket socket);
    // An event stream in place of the connection whose head asked for it (the handler has
    // checked that there is room for one).
    void openStream(asio::ip::tcp::socket socket);

    // Called by a connection when it has to wait for the rest of its head (the oldest connection
    // still waiting is closed first when kMostConnectionsWithoutHead are), and once its head is
    // complete or it ends without.
    using HeadWaitEntry = std::list<Connection*>::iterator;
    HeadWaitEntry awaitingHead(Connection& connection);
    void headEnded(HeadWaitEntry entry);
    std::size_t connectionsWithoutHead() const { return withoutHead_.size(); }

    // The buffer every connection reads its head into and copies out of at once. One for all:
    // reads run one at a time on the server queue.
    std::span<char> readBuffer() { return readBuffer_; }

    // Called by each connection and stream as it ends.
    void ended(const Connection& connection);
    void ended(const EventStream& stream);

    // Quit's first step: every stream ends, and its page learns so at once; requests already
    // accepted are still answered.
    void closeStreams();
    // The server's end: every connection and stream still open is closed, answered or not.
    void closeAll();

    bool streamsFull() const;
    const RequestHandler& handler() const { return handler_; }
    std::chrono::milliseconds headDeadline() const { return headDeadline_; }
    SerialQueue& queue() { return *queue_; }

  private:
    // One timer for every open stream, armed while any is open: each tick sends each its comment
    // line, so the streams cost one wake-up per interval between them.
    void keepStreamsAlive();

    std::shared_ptr<SerialQueue> queue_;  // first, so that it goes last
    RequestHandler handler_;
    std::shared_ptr<PlaybackWatchers> watchers_;
    std::chrono::milliseconds headDeadline_;
    std::set<std::shared_ptr<Connection>> connections_;
    std::set<std::shared_ptr<EventStream>> streams_;
    std::list<Connection*> withoutHead_;  // oldest first; each also in connections_
    std::vector<char> readBuffer_;
    std::chrono::milliseconds streamKeepAlive_;
    asio::steady_timer keepAliveTimer_;
    bool keepAliveArmed_ = false;
};

}  // namespace hummingtide
