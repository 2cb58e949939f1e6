#pragma once

#include "common/serial_queue.h"
#include "playback/playback_reading.h"
#include "playback/playback_watchers.h"

#include <asio/ip/tcp.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hummingtide {

class RequestHandler;

// Each open stream holds a descriptor and a watcher for as long as its page keeps it.
inline constexpr std::size_t kMostOpenStreams = 16;
// A client this far behind does not read: a stream that has this much still to send when another
// event comes is closed, and what the client has not taken is dropped with it. The event itself
// does not count, so an event of any size reaches a client that reads.
inline constexpr std::size_t kMostUnsentStreamBytes = 64 * 1024;

class EventStream;

// The streams one server has open; on the server queue only.
class OpenStreams {
  public:
    bool full() const { return streams_.size() >= kMostOpenStreams; }
    void add(const std::shared_ptr<EventStream>& stream);
    void remove(const EventStream* stream);
    // Quit: every stream ends, and its page learns so at once.
    void closeAll();

  private:
    std::vector<std::weak_ptr<EventStream>> streams_;
};

// One connection of GET /playback/events: the head, then one event per change the page would
// show, until the client goes, stops reading or the server closes it. A read stays pending for the
// stream's whole life, so a client that goes is noticed at once.
class EventStream : public std::enable_shared_from_this<EventStream> {
  public:
    // On the server queue, with the handler's room for one more stream checked: takes over the
    // socket whose head asked for the stream.
    static void open(asio::ip::tcp::socket socket, const RequestHandler& handler,
                     const std::shared_ptr<SerialQueue>& queue);

    EventStream(asio::ip::tcp::socket socket, const RequestHandler& handler,
                std::shared_ptr<SerialQueue> queue);

    // On the server queue. Nothing is sent after it.
    void close();

  private:
    void watch(PlaybackWatchers& watchers);
    void readUntilGone();
    // On the server queue: an event when the page would show `reading` differently.
    void show(const PlaybackReading& reading);
    void send(std::string bytes);
    void writeFront();

    std::shared_ptr<SerialQueue> queue_;  // the socket's loop outlives the stream
    asio::ip::tcp::socket socket_;
    std::weak_ptr<PlaybackWatchers> watchers_;
    PlaybackWatchers::StreamId watch_ = 0;
    std::weak_ptr<OpenStreams> streams_;
    bool closed_ = false;

    // What the page was last sent; nothing before the first event.
    std::optional<PlaybackReading> shown_;
    std::uint64_t lastEventId_ = 0;

    std::deque<std::string> unsent_;  // the front one is being written
    std::size_t unsentBytes_ = 0;
    bool writing_ = false;
    std::array<char, 512> ignored_;  // whatever the client sends after its head
};

}  // namespace hummingtide
