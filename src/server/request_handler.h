#pragma once

#include "server/event_stream.h"
#include "server/http_exchange.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace hummingtide {

class PlaybackWatchers;

// Decides what each request gets; its connection only reads the head and writes what it is
// given. Owns the routes, the /playback answer that every request answered by one reading
// shares, and the room for event streams. On the server queue; /playback answers are sent from
// the playback queue.
class RequestHandler {
  public:
    RequestHandler(std::shared_ptr<PlaybackWatchers> watchers, std::uint16_t listeningPort);

    enum class Outcome {
        answered,    // `send` has the answer, or will have it once the player has been read
        openStream,  // the connection hands its socket to a new event stream; nothing is sent
    };

    // One complete request head. `send` is called exactly once unless a stream is to be opened.
    Outcome handle(std::string_view request, ResponseSender send);

    // Answers one request routed to `route`, which must not be the event stream. Every route but
    // /playback calls `send` before returning; /playback asks the playback service for a reading
    // and calls `send` from the playback queue once it has answered.
    void answer(Route route, ResponseSender send);

    const std::shared_ptr<PlaybackWatchers>& watchers() const { return watchers_; }
    const std::shared_ptr<OpenStreams>& streams() const { return streams_; }
    std::uint16_t listeningPort() const { return listeningPort_; }

  private:
    std::shared_ptr<PlaybackWatchers> watchers_;
    std::uint16_t listeningPort_;
    std::shared_ptr<PlaybackAnswers> playbackAnswers_ = std::make_shared<PlaybackAnswers>();
    std::shared_ptr<OpenStreams> streams_ = std::make_shared<OpenStreams>();
};

}  // namespace hummingtide
