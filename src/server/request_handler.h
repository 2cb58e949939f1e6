#pragma once

#include "server/http_exchange.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace hummingtide {

class PlaybackService;

// Decides what each request gets; its connection only reads the head and writes what it is
// given. Owns the routes and the /playback answer that every request answered by one reading
// shares; /playback is answered from `playback`. On the server queue; /playback answers are sent
// from the playback queue.
class RequestHandler {
  public:
    RequestHandler(std::shared_ptr<PlaybackService> playback, std::uint16_t listeningPort);

    enum class Outcome {
        answered,    // `send` has the answer, or will have it once the player has been read
        openStream,  // the connection hands its socket to a new event stream; nothing is sent
    };

    // One complete request head. `send` is called exactly once unless a stream is to be opened;
    // with `streamsFull` a stream asked for is refused (503).
    Outcome handle(std::string_view request, bool streamsFull, ResponseSender send) const;

    // Answers one request routed to `route`, which must not be the event stream. Every route but
    // /playback calls `send` before returning; /playback asks the playback service for a reading
    // and calls `send` from the playback queue once it has answered.
    void answer(Route route, ResponseSender send) const;

  private:
    std::shared_ptr<PlaybackService> playback_;
    std::uint16_t listeningPort_;
    // Framed on the playback queue, shared by the completions of one reading.
    std::shared_ptr<PlaybackAnswers> playbackAnswers_ = std::make_shared<PlaybackAnswers>();
};

}  // namespace hummingtide
