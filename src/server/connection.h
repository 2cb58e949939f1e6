#pragma once

#include "server/http_exchange.h"
#include "server/request_intake.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hummingtide {

class ConnectionManager;

// One accepted connection: gathers one request head, has the request handler decide, writes the
// answer as its final message and closes; or, when the handler opens the event stream, hands its
// socket over to an EventStream. Its manager keeps it from the accept until it ends; a pending
// /playback answer keeps it too, and finds it closed when the server has gone meanwhile.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // On the server queue, by the manager.
    Connection(asio::ip::tcp::socket socket, std::shared_ptr<ConnectionManager> manager);

    // On the server queue: reads the head.
    void start();
    // On the server queue: closes the socket unanswered, if it is still open, and ends.
    void close();

  private:
    // Takes what has arrived, or waits for more when nothing has.
    void readAvailable();
    void waitForMore();
    void stopHeadTimer();
    // Once the head is complete, or the connection ends without one.
    void leaveHeadWait();
    void onRead(const std::error_code& error, std::string_view bytesRead);
    void answer();
    // Any thread; the write runs on the server queue.
    void send(SharedResponse response);

    std::shared_ptr<ConnectionManager> manager_;  // first, so that its queue's loop goes last
    asio::ip::tcp::socket socket_;
    // Closes the connection at the head deadline. Started only once a read has to wait for more
    // of the head, so a head that is there at once costs no timer.
    asio::steady_timer headTimer_;
    bool headTimerRunning_ = false;  // armed and not called off; its late handler looks here
    // Sized to what has arrived: an unfinished head holds no more memory than it sent.
    std::string gathered_;
    // Its place among the connections waiting for the rest of their head, while it is one.
    std::optional<std::list<Connection*>::iterator> withoutHead_;
    SharedResponse response_;  // kept alive until the write has completed
};

}  // namespace hummingtide
