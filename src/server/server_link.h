#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace hummingtide {

class OpenStreams;
class PlaybackAnswers;
class PlaybackWatchers;

// What a connection needs of its server. Only the server holds it strongly; connections hold it
// weakly, so a connection can tell that its server has gone.
struct ServerLink {
    std::shared_ptr<PlaybackWatchers> watchers;  // and through them the playback service
    std::uint16_t listeningPort = 0;
    // A connection whose head is not complete this long after its accept is closed unanswered.
    std::chrono::milliseconds headDeadline{0};
    std::shared_ptr<PlaybackAnswers> playbackAnswers;
    std::shared_ptr<OpenStreams> streams;
};

}  // namespace hummingtide
