#pragma once

#include "common/serial_queue.h"
#include "server/request_intake.h"

#include <asio/ip/tcp.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace hummingtide {

class PlaybackService;

// What a connection needs of its server. Only the server holds it strongly; connections hold it
// weakly, so a connection can tell that its server has gone.
struct ServerLink {
    std::shared_ptr<PlaybackService> playback;
    std::uint16_t listeningPort = 0;
};

// One accepted connection: gathers one request head, has it answered, writes the answer as its
// final message and closes. Each pending handler holds the connection; the queue is held too, so
// that the socket's io_context outlives it even when the server has gone.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // Runs on the queue's thread, from the accept handler.
    static void start(asio::ip::tcp::socket socket, std::weak_ptr<const ServerLink> server,
                      std::shared_ptr<SerialQueue> queue);

    Connection(asio::ip::tcp::socket socket, std::weak_ptr<const ServerLink> server,
               std::shared_ptr<SerialQueue> queue);

  private:
    void readMore();
    void onRead(const std::error_code& error, std::size_t bytesRead);
    void answer(const ServerLink& server);

    // Both may be called from any thread; the work runs on the connection's queue.
    void send(std::string response);
    void close();
    void closeNow();  // on the queue only

    std::shared_ptr<SerialQueue> queue_;
    asio::ip::tcp::socket socket_;
    std::weak_ptr<const ServerLink> server_;
    std::string gathered_;
    std::array<char, kReadChunkBytes> chunk_;  // left uninitialised: reads fill it
    std::string response_;                     // kept alive until the write has completed
};

}  // namespace hummingtide
