#include "server/connection.h"

#include "server/connection_manager.h"
#include "server/request_handler.h"
#include "server/request_intake.h"

#include <asio/buffer.hpp>
#include <asio/dispatch.hpp>
#include <asio/error.hpp>
#include <asio/write.hpp>

#include <span>
#include <utility>

namespace hummingtide {

namespace {

// `gathered` followed by `bytes`, in a buffer of exactly that size: a growing string would keep
// up to twice what a slow or unfinished head sent.
void appendExactly(std::string& gathered, std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    std::string grown(gathered.size() + bytes.size(), '\0');
    gathered.copy(grown.data(), gathered.size());
    bytes.copy(grown.data() + gathered.size(), bytes.size());
    gathered = std::move(grown);
}

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, std::shared_ptr<ConnectionManager> manager)
    : manager_(std::move(manager)),
      socket_(std::move(socket)),
      headTimer_(socket_.get_executor(), manager_->headDeadline()) {}

// The listener hands over connections whose first bytes have arrived, so the head is usually
// complete already: it is taken at once, without waiting on the socket and without a timer. The
// socket is non-blocking, as asynchronous reads and writes would make it anyway.
void Connection::start() {
    std::error_code error;
    socket_.non_blocking(true, error);
    if (error) {
        onRead(error, {});
        return;
    }
    readAvailable();
}

// Reads into the manager's one read buffer, which only this handler uses while it runs, and
// keeps only what arrived: no connection holds a read buffer of its own while it waits.
void Connection::readAvailable() {
    std::error_code error;
    const std::span<char> buffer = manager_->readBuffer();
    const std::size_t bytesRead =
        socket_.read_some(asio::buffer(buffer.data(), buffer.size()), error);
    if (error == asio::error::would_block || error == asio::error::try_again) {
        waitForMore();
        return;
    }
    onRead(error, std::string_view(buffer.data(), bytesRead));
}

void Connection::waitForMore() {
    if (!withoutHead_) {
        // May close the oldest connection still without its head.
        withoutHead_ = manager_->awaitingHead(*this);
    }
    if (!headTimerRunning_) {
        // The deadline counts from the accept: the timer's expiry was set at construction.
        headTimerRunning_ = true;
        // Held weakly: the timer alone does not keep a connection open.
        headTimer_.async_wait([weak = weak_from_this()](const std::error_code& error) {
            const auto self = weak.lock();
            // A timer that had already expired cannot be cancelled: its handler may still come,
            // with success, after the read that completed the head stopped the deadline, and
            // must then leave the answer alone.
            if (self && !error && self->headTimerRunning_) {
                self->close();  // the pending wait then ends without an answer
            }
        });
    }
    socket_.async_wait(asio::ip::tcp::socket::wait_read,
                       [self = shared_from_this()](const std::error_code& error) {
                           if (!self->socket_.is_open()) {
                               return;  // closed by the head deadline, or with the server
                           }
                           if (error) {
                               self->onRead(error, {});
                               return;
                           }
                           self->readAvailable();
                       });
}

void Connection::stopHeadTimer() {
    if (headTimerRunning_) {
        headTimerRunning_ = false;
        headTimer_.cancel();
    }
}

void Connection::onRead(const std::error_code& error, std::string_view bytesRead) {
    appendExactly(gathered_, bytesRead);
    // A read error, end of stream included, means nothing more will come.
    switch (nextIntakeStep(gathered_, bytesRead.size(), static_cast<bool>(error))) {
        case IntakeStep::respond:
            stopHeadTimer();
            leaveHeadWait();
            answer();
            break;
        case IntakeStep::drop:
            close();
            break;
        case IntakeStep::readMore:
            waitForMore();
            break;
    }
}

void Connection::leaveHeadWait() {
    if (withoutHead_) {
        manager_->headEnded(*std::exchange(withoutHead_, std::nullopt));
    }
}

void Connection::answer() {
    const std::string request = std::move(gathered_);
    const RequestHandler::Outcome outcome = manager_->handler().handle(
        request, manager_->streamsFull(),
        [self = shared_from_this()](SharedResponse response) { self->send(std::move(response)); });
    if (outcome == RequestHandler::Outcome::openStream) {
        manager_->openStream(std::move(socket_));
        manager_->ended(*this);
    }
}

void Connection::send(SharedResponse response) {
    asio::dispatch(socket_.get_executor(),
                   [self = shared_from_this(), response = std::move(response)]() mutable {
                       // Closed with the server meanwhile: the write fails and ends it.
                       self->response_ = std::move(response);
                       asio::async_write(self->socket_, asio::buffer(*self->response_),
                                         [self](const std::error_code&, std::size_t) {
                                             // A failed send is not examined: close all the same.
                                             self->close();
                                         });
                   });
}

void Connection::close() {
    std::error_code ignored;
    stopHeadTimer();
    leaveHeadWait();
    socket_.close(ignored);
    manager_->ended(*this);
}

}  // namespace hummingtide
