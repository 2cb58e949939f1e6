#pragma once

#include "common/serial_queue.h"
#include "server/http_exchange.h"
#include "server/request_intake.h"
#include "server/server_link.h"

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace hummingtide {

// One accepted connection: gathers one request head, has the request handler decide, writes the
// answer as its final message and closes; or, when the handler opens the event stream, hands its
// socket over to an EventStream. Each pending read or write holds the connection; the queue is held
// too, so that the socket's io_context outlives it even when the server has gone.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // Runs on the queue's thread, from the accept handler.
    static void start(asio::ip::tcp::socket socket, const std::shared_ptr<const ServerLink>& server,
                      std::shared_ptr<SerialQueue> queue);

    Connection(asio::ip::tcp::socket socket, std::weak_ptr<const ServerLink> server,
               std::shared_ptr<SerialQueue> queue, std::chrono::milliseconds headDeadline);

  private:
    void readFirst();
    void readMore();
    void stopHeadTimer();
    void onRead(const std::error_code& error, std::size_t bytesRead);
    void answer(const ServerLink& server);

    // Both may be called from any thread; the work runs on the connection's queue.
    void send(SharedResponse response);
    void close();
    void closeNow();  // on the queue only

    std::shared_ptr<SerialQueue> queue_;
    asio::ip::tcp::socket socket_;
    // Closes the connection at the head deadline. Started only once a read has to wait for more
    // of the head, so a head that is there at once costs no timer.
    asio::steady_timer headTimer_;
    bool headTimerRunning_ = false;  // armed and not called off; its late handler looks here
    std::weak_ptr<const ServerLink> server_;
    std::string gathered_;
    std::array<char, kReadChunkBytes> chunk_;  // left uninitialised: reads fill it
    SharedResponse response_;                  // kept alive until the write has completed
};

}  // namespace hummingtide
