#include "server/connection.h"

#include "playback/playback_service.h"
#include "server/http_exchange.h"
#include "server/request_intake.h"

#include <asio/buffer.hpp>
#include <asio/dispatch.hpp>
#include <asio/write.hpp>

#include <utility>

namespace hummingtide {

void Connection::start(asio::ip::tcp::socket socket, std::weak_ptr<const ServerLink> server,
                       std::shared_ptr<SerialQueue> queue) {
    std::make_shared<Connection>(std::move(socket), std::move(server), std::move(queue))
        ->readMore();
}

Connection::Connection(asio::ip::tcp::socket socket, std::weak_ptr<const ServerLink> server,
                       std::shared_ptr<SerialQueue> queue)
    : queue_(std::move(queue)), socket_(std::move(socket)), server_(std::move(server)) {}

void Connection::readMore() {
    socket_.async_read_some(
        asio::buffer(chunk_),
        [self = shared_from_this()](const std::error_code& error, std::size_t bytesRead) {
            self->onRead(error, bytesRead);
        });
}

void Connection::onRead(const std::error_code& error, std::size_t bytesRead) {
    const std::shared_ptr<const ServerLink> server = server_.lock();
    if (!server) {
        closeNow();
        return;
    }
    gathered_.append(chunk_.data(), bytesRead);
    // A read error, end of stream included, means nothing more will come.
    switch (nextIntakeStep(gathered_, bytesRead, static_cast<bool>(error))) {
        case IntakeStep::respond:
            answer(*server);
            break;
        case IntakeStep::drop:
            closeNow();
            break;
        case IntakeStep::readMore:
            readMore();
            break;
    }
}

void Connection::answer(const ServerLink& server) {
    const std::string request = std::move(gathered_);
    respond(request, server.listeningPort, *server.playback,
            [self = shared_from_this(), server = server_](std::string response) {
                // A /playback answer may arrive after its server has gone: close unanswered.
                if (server.expired()) {
                    self->close();
                } else {
                    self->send(std::move(response));
                }
            });
}

void Connection::send(std::string response) {
    asio::dispatch(socket_.get_executor(),
                   [self = shared_from_this(), response = std::move(response)]() mutable {
                       self->response_ = std::move(response);
                       asio::async_write(self->socket_, asio::buffer(self->response_),
                                         [self](const std::error_code&, std::size_t) {
                                             // A failed send is not examined: close all the same.
                                             self->closeNow();
                                         });
                   });
}

void Connection::close() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->closeNow(); });
}

void Connection::closeNow() {
    std::error_code ignored;
    socket_.close(ignored);
}

}  // namespace hummingtide
