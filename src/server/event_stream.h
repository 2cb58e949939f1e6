#pragma once

#include "playback/playback_reading.h"
#include "playback/playback_watchers.h"

#include <asio/ip/tcp.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace hummingtide {

class ConnectionManager;

// Each open stream holds a descriptor and a watcher for as long as its page keeps it. The site's
// tabs share one stream (the client elects one tab), and a browser allows six connections per
// host; 16 leaves room for several browsers and profiles while bounding what idle pages hold.
inline constexpr std::size_t kMostOpenStreams = 16;
// Every open stream gets a comment line this often while nothing else is sent, which EventSource
// passes over: a client that hears nothing for twice as long knows the helper is frozen, not the
// player quiet, and proxies between keep the connection.
inline constexpr std::chrono::milliseconds kStreamKeepAlive{15'000};
// A client this far behind does not read: a stream that has this much still to send when another
// event comes is closed, and what the client has not taken is dropped with it. The event itself
// does not count, so an event of any size reaches a client that reads.
inline constexpr std::size_t kMostUnsentStreamBytes = 64 * 1024;

// One connection of GET /playback/events: the head, then one event per change the page would
// show, until the client goes, stops reading or the server closes it. A read stays pending for the
// stream's whole life, so a client that goes is noticed at once.
class EventStream : public std::enable_shared_from_this<EventStream> {
  public:
    // On the server queue, by the manager: takes over the socket whose head asked for the stream.
    EventStream(asio::ip::tcp::socket socket, std::shared_ptr<ConnectionManager> manager);

    // On the server queue: sends the stream's head and shows the page every change `watchers`
    // report from now on.
    void start(PlaybackWatchers& watchers);
    // On the server queue: the comment line that says the helper is alive.
    void keepAlive();
    // On the server queue. Nothing is sent after it.
    void close();

  private:
    void watch(PlaybackWatchers& watchers);
    void readUntilGone();
    // On the server queue: an event when the page would show `reading` differently.
    void show(const PlaybackReading& reading);
    void send(std::string bytes);
    void writeFront();

    std::shared_ptr<ConnectionManager> manager_;  // first, so that its queue's loop goes last
    asio::ip::tcp::socket socket_;
    std::weak_ptr<PlaybackWatchers> watchers_;
    PlaybackWatchers::StreamId watch_ = 0;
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
