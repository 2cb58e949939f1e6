#include "server/event_stream.h"

#include "playback/playback_change.h"
#include "server/connection_manager.h"
#include "server/event_stream_format.h"

#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <utility>

namespace hummingtide {

EventStream::EventStream(asio::ip::tcp::socket socket, std::shared_ptr<ConnectionManager> manager)
    : manager_(std::move(manager)), socket_(std::move(socket)) {
    // Each event is one whole message: waiting to merge it with the next only delays the page.
    std::error_code ignored;
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    // The system would otherwise let the send buffer of a client that stopped reading grow to
    // megabytes, all of it unsent, before the stream's own limit is ever reached. Linux doubles
    // the size asked for to cover its bookkeeping.
    socket_.set_option(asio::socket_base::send_buffer_size(kMostUnsentStreamBytes / 2), ignored);
}

void EventStream::start(PlaybackWatchers& watchers) {
    send(eventStreamOpening());
    readUntilGone();
    watch(watchers);
}

void EventStream::watch(PlaybackWatchers& watchers) {
    if (closed_) {
        return;
    }
    watchers_ = watchers.weak_from_this();
    // Deliveries come on the playback queue and hop to this stream's queue; once the stream has
    // gone they cost nothing but that hop.
    watch_ = watchers.watchStream(
        [weakSelf = weak_from_this(),
         weakManager = std::weak_ptr<ConnectionManager>(manager_)](const PlaybackReading& reading) {
            if (const auto manager = weakManager.lock()) {
                manager->queue().post([weakSelf, reading] {
                    if (const auto self = weakSelf.lock()) {
                        self->show(reading);
                    }
                });
            }
        });
}

void EventStream::readUntilGone() {
    socket_.async_read_some(asio::buffer(ignored_), [self = shared_from_this()](
                                                        const std::error_code& error, std::size_t) {
        if (error) {
            self->close();  // the client went (or the stream was closed here)
        } else if (!self->closed_) {
            self->readUntilGone();
        }
    });
}

void EventStream::show(const PlaybackReading& reading) {
    if (closed_ || (shown_ && !pageWouldShowDifferently(*shown_, reading))) {
        return;
    }
    shown_ = reading;
    send(frameEvent(++lastEventId_, reading));
}

void EventStream::keepAlive() {
    send(std::string(kEventStreamKeepAlive));
}

void EventStream::send(std::string bytes) {
    if (closed_) {
        return;
    }
    // What the client has not taken yet, not counting this event: a client that reads gets
    // every event, however large; one that has stopped reading lets the backlog grow.
    if (unsentBytes_ > kMostUnsentStreamBytes) {
        close();  // the client does not read
        return;
    }
    unsentBytes_ += bytes.size();
    unsent_.push_back(std::move(bytes));
    if (!writing_) {
        writeFront();
    }
}

void EventStream::writeFront() {
    writing_ = true;
    asio::async_write(socket_, asio::buffer(unsent_.front()),
                      [self = shared_from_this()](const std::error_code& error, std::size_t) {
                          self->writing_ = false;
                          self->unsentBytes_ -= self->unsent_.front().size();
                          self->unsent_.pop_front();
                          if (error) {
                              self->close();
                          } else if (!self->unsent_.empty() && !self->closed_) {
                              self->writeFront();
                          }
                      });
}

void EventStream::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    std::error_code ignored;
    socket_.close(ignored);
    if (const auto watchers = watchers_.lock()) {
        watchers->unwatchStream(watch_);
    }
    manager_->ended(*this);
}

}  // namespace hummingtide
