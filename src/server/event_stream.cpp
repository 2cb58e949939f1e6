#include "server/event_stream.h"

#include "playback/playback_change.h"
#include "server/event_stream_format.h"
#include "server/request_handler.h"

#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <utility>

namespace hummingtide {

void OpenStreams::add(const std::shared_ptr<EventStream>& stream) {
    streams_.push_back(stream);
}

void OpenStreams::remove(const EventStream* stream) {
    std::erase_if(streams_, [stream](const std::weak_ptr<EventStream>& held) {
        const auto alive = held.lock();
        return !alive || alive.get() == stream;
    });
}

void OpenStreams::closeAll() {
    // Closing removes each stream from the list, so the list is let go of first.
    const std::vector<std::weak_ptr<EventStream>> closing = std::exchange(streams_, {});
    for (const auto& held : closing) {
        if (const auto stream = held.lock()) {
            stream->close();
        }
    }
}

void EventStream::open(asio::ip::tcp::socket socket, const RequestHandler& handler,
                       const std::shared_ptr<SerialQueue>& queue) {
    auto stream = std::make_shared<EventStream>(std::move(socket), handler, queue);
    handler.streams()->add(stream);
    stream->send(eventStreamOpening());
    stream->readUntilGone();
    stream->watch(*handler.watchers());
}

EventStream::EventStream(asio::ip::tcp::socket socket, const RequestHandler& handler,
                         std::shared_ptr<SerialQueue> queue)
    : queue_(std::move(queue)),
      socket_(std::move(socket)),
      watchers_(handler.watchers()),
      streams_(handler.streams()) {
    // Each event is one whole message: waiting to merge it with the next only delays the page.
    std::error_code ignored;
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    // The system would otherwise let the send buffer of a client that stopped reading grow to
    // megabytes, all of it unsent, before the stream's own limit is ever reached. Linux doubles
    // the size asked for to cover its bookkeeping.
    socket_.set_option(asio::socket_base::send_buffer_size(kMostUnsentStreamBytes / 2), ignored);
}

void EventStream::watch(PlaybackWatchers& watchers) {
    if (closed_) {
        return;
    }
    // Deliveries come on the playback queue and hop to this stream's queue; once the stream has
    // gone they cost nothing but that hop.
    watch_ = watchers.watchStream(
        [weakSelf = weak_from_this(),
         weakQueue = std::weak_ptr<SerialQueue>(queue_)](const PlaybackReading& reading) {
            if (const auto queue = weakQueue.lock()) {
                queue->post([weakSelf, reading] {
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
    if (const auto streams = streams_.lock()) {
        streams->remove(this);
    }
}

}  // namespace hummingtide
