#pragma once

#include "server/event_stream.h"
#include "server/server_port.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace hummingtide {

class PlaybackService;
class PlaybackWatchers;

inline constexpr const char* kServerQueueLabel = "app.hummingtide.helper.server";
// A connection that has not delivered a complete request head this long after its accept is
// closed unanswered: a browser sends its head at once, and an idle or trickling peer must not
// hold a descriptor for ever.
inline constexpr std::chrono::milliseconds kHeadDeadline{10'000};

// Where the name `localhost`, which browsers resolve to ::1 as well as 127.0.0.1, leads.
enum class LocalhostName {
    served,     // both loopback addresses are this server's
    ipv4Only,   // the system has no IPv6 loopback, so the name means 127.0.0.1 alone
    notServed,  // [::1] could not be taken (another program holds it): the name may reach it
};

// Serves GET /health and GET /playback on the loopback addresses only, one request per
// connection, and the event stream GET /playback/events, which stays open.
class LocalPlaybackServer {
  public:
    // Binds 127.0.0.1:`port` at once; throws std::system_error when that address cannot be taken
    // (for instance a port already in use), leaving nothing behind. Then binds [::1] at the same
    // port, where the system has it; a failure there writes the listener-failure line and leaves
    // 127.0.0.1 serving alone (localhost()). /playback is answered from `playback`; streams are
    // fed by `watchers`.
    LocalPlaybackServer(std::shared_ptr<PlaybackService> playback,
                        std::shared_ptr<PlaybackWatchers> watchers, std::uint16_t port,
                        std::chrono::milliseconds headDeadline,
                        std::chrono::milliseconds streamKeepAlive = kStreamKeepAlive);
    ~LocalPlaybackServer();

    LocalPlaybackServer(const LocalPlaybackServer&) = delete;
    LocalPlaybackServer& operator=(const LocalPlaybackServer&) = delete;

    // Called once, on the server queue, when the 127.0.0.1 listener has failed for good: it has
    // then closed its ports and written its one line to standard error. Not after cancel(). A
    // failure of the [::1] listener alone writes its line and closes that one only.
    using FailureHandler = std::function<void()>;

    // Starts accepting connections on the server queue.
    void start(FailureHandler onFailure = {});

    // Stops listening and closes every open stream. Other connections already accepted are
    // answered as usual; destroying the server closes them.
    void cancel();

    // The bound port (useful when a test passes 0).
    std::uint16_t port() const;
    // Settled at construction.
    LocalhostName localhost() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace hummingtide
