#pragma once

#include "playback/playback_service.h"
#include "playback/playback_watchers.h"
#include "playback/player_access.h"
#include "playback/wall_clock.h"
#include "server/local_playback_server.h"
#include "server/server_port.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace hummingtide {

// What a core is built with; the defaults are the helper's, tests shorten the times.
struct CoreSettings {
    std::uint16_t port = kServerPort;  // 0: any free port (tests)
    std::chrono::milliseconds headDeadline = kHeadDeadline;
    std::chrono::milliseconds streamKeepAlive = kStreamKeepAlive;
    WatchTiming watching = {};
    WallClock clock = systemWallClock;
    std::chrono::milliseconds silentPlayerRetry = kSilentPlayerRetry;
};

// The helper without its window: the playback service over the player, the watchers that hear
// the player's announcements, and the loopback server that answers the pages over them. The
// application, the benchmarks and the tests all build it here, from a player access and a port.
class HelperCore {
  public:
    explicit HelperCore(std::unique_ptr<PlayerAccess> player, CoreSettings settings = {});
    // As stop(), without waiting for the running reading.
    ~HelperCore();
    HelperCore(const HelperCore&) = delete;
    HelperCore& operator=(const HelperCore&) = delete;

    // Binds 127.0.0.1 (and [::1], where it can) at the port and starts accepting. False, with no
    // server, when the address cannot be taken (another program holds the port); everything else
    // works without it. `onFailure` as LocalPlaybackServer::start.
    bool serve(LocalPlaybackServer::FailureHandler onFailure = {});

    // Quit, first step: the announcements, every watcher and the listener stop, every event
    // stream closes, and the port is free once this returns. Requests already accepted are still
    // answered.
    void stopServing();
    // Quit: stopServing(), then readings not yet started are abandoned and this returns once the
    // running one is over (every player access ends a reading within a short time limit).
    void stop();

    PlaybackService& playback() { return *playback_; }
    const std::shared_ptr<PlaybackWatchers>& watchers() const { return watchers_; }
    // Nothing until serve() has succeeded.
    LocalPlaybackServer* server() { return server_.get(); }

  private:
    CoreSettings settings_;
    std::shared_ptr<PlaybackService> playback_;
    std::shared_ptr<PlaybackWatchers> watchers_;
    std::unique_ptr<LocalPlaybackServer> server_;
    bool stopped_ = false;
};

}  // namespace hummingtide
