/*
 * Keeps the server's open connections and event streams alive by holding them in two sets, and
 * lets each go when it reports its own end through `ended`. A connection that must wait for its
 * head also takes a place in a bounded list, where a newcomer may push out the oldest. A
 * connection that becomes a stream hands its socket to `openStream` and then ends. One timer
 * serves all streams and runs only while some are open.
 */
#include "server/connection_manager.h"

#include "server/connection.h"
#include "server/event_stream.h"
#include "server/request_intake.h"

#include <utility>

namespace hummingtide {

namespace {

// Closing a member removes it from `members`, so the set is let go of first; the copy keeps each
// one alive while it closes.
template <typename Member>
void closeEach(std::set<std::shared_ptr<Member>>& members) {
    const std::set<std::shared_ptr<Member>> closing = std::exchange(members, {});
    for (const auto& member : closing) {
        member->close();
    }
}

// Matches by address, since a member reports itself by reference. Finding nothing is normal:
// `closeEach` has already emptied the set.
template <typename Member>
void forget(std::set<std::shared_ptr<Member>>& members, const Member& ended) {
    std::erase_if(members, [&ended](const auto& member) { return member.get() == &ended; });
}

}  // namespace

// The timer must take its context from `queue_`, declared first and so already set; the parameter
// `queue` has been moved from by then.
ConnectionManager::ConnectionManager(std::shared_ptr<SerialQueue> queue, RequestHandler handler,
                                     std::shared_ptr<PlaybackWatchers> watchers,
                                     std::chrono::milliseconds headDeadline,
                                     std::chrono::milliseconds streamKeepAlive)
    : queue_(std::move(queue)),
      handler_(std::move(handler)),
      watchers_(std::move(watchers)),
      headDeadline_(headDeadline),
      readBuffer_(kReadChunkBytes),
      streamKeepAlive_(streamKeepAlive),
      keepAliveTimer_(queue_->context()) {}

ConnectionManager::~ConnectionManager() = default;

void ConnectionManager::accept(asio::ip::tcp::socket socket) {
    auto connection = std::make_shared<Connection>(std::move(socket), shared_from_this());
    // Goes in before `start`, which may close the connection before returning; inserted
    // afterwards, an ended connection would stay in the set.
    connections_.insert(connection);
    connection->start();
}

void ConnectionManager::openStream(asio::ip::tcp::socket socket) {
    auto stream = std::make_shared<EventStream>(std::move(socket), shared_from_this());
    streams_.insert(stream);
    stream->start(*watchers_);
    if (!keepAliveArmed_) {
        keepStreamsAlive();
    }
}

void ConnectionManager::keepStreamsAlive() {
    keepAliveArmed_ = true;
    keepAliveTimer_.expires_after(streamKeepAlive_);
    keepAliveTimer_.async_wait([weak = weak_from_this()](const std::error_code& error) {
        const auto self = weak.lock();
        if (!self || error) {
            return;  // cancelled: the last stream closed, or the server went
        }
        // Cleared before the round, so that a last stream closing during it finds no wait to
        // cancel.
        self->keepAliveArmed_ = false;
        // A stream that has stopped reading may close while it is told, and leave the set.
        const std::set<std::shared_ptr<EventStream>> open = self->streams_;
        for (const auto& stream : open) {
            stream->keepAlive();
        }
        if (!self->streams_.empty()) {
            self->keepStreamsAlive();
        }
    });
}

ConnectionManager::HeadWaitEntry ConnectionManager::awaitingHead(Connection& connection) {
    // With 256 waiting, closing the oldest leaves 255 and the insert makes 256 again.
    if (withoutHead_.size() >= kMostConnectionsWithoutHead) {
        withoutHead_.front()->close();  // which takes it off the list
    }
    return withoutHead_.insert(withoutHead_.end(), &connection);
}

void ConnectionManager::headEnded(HeadWaitEntry entry) {
    withoutHead_.erase(entry);
}

void ConnectionManager::ended(const Connection& connection) {
    forget(connections_, connection);
}

void ConnectionManager::ended(const EventStream& stream) {
    forget(streams_, stream);
    // Under `closeEach` the set is already empty, so the first stream to close stops the timer.
    if (streams_.empty() && keepAliveArmed_) {
        keepAliveArmed_ = false;
        keepAliveTimer_.cancel();
    }
}

void ConnectionManager::closeStreams() {
    closeEach(streams_);
}

void ConnectionManager::closeAll() {
    closeEach(streams_);
    closeEach(connections_);
}

bool ConnectionManager::streamsFull() const {
    return streams_.size() >= kMostOpenStreams;
}

}  // namespace hummingtide
