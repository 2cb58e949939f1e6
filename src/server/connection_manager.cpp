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

template <typename Member>
void forget(std::set<std::shared_ptr<Member>>& members, const Member& ended) {
    std::erase_if(members, [&ended](const auto& member) { return member.get() == &ended; });
}

}  // namespace

ConnectionManager::ConnectionManager(std::shared_ptr<SerialQueue> queue, RequestHandler handler,
                                     std::shared_ptr<PlaybackWatchers> watchers,
                                     std::chrono::milliseconds headDeadline)
    : queue_(std::move(queue)),
      handler_(std::move(handler)),
      watchers_(std::move(watchers)),
      headDeadline_(headDeadline),
      readBuffer_(kReadChunkBytes) {}

ConnectionManager::~ConnectionManager() = default;

void ConnectionManager::accept(asio::ip::tcp::socket socket) {
    auto connection = std::make_shared<Connection>(std::move(socket), shared_from_this());
    connections_.insert(connection);
    connection->start();
}

void ConnectionManager::openStream(asio::ip::tcp::socket socket) {
    auto stream = std::make_shared<EventStream>(std::move(socket), shared_from_this());
    streams_.insert(stream);
    stream->start(*watchers_);
}

ConnectionManager::HeadWaitEntry ConnectionManager::awaitingHead(Connection& connection) {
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
