#include "core/helper_core.h"

#include <system_error>
#include <utility>

namespace hummingtide {

HelperCore::HelperCore(std::unique_ptr<PlayerAccess> player, CoreSettings settings)
    : settings_(std::move(settings)),
      playback_(
          PlaybackService::create(std::move(player), settings_.clock, settings_.silentPlayerRetry)),
      watchers_(PlaybackWatchers::create(playback_, settings_.watching)) {}

HelperCore::~HelperCore() {
    if (stopped_) {
        return;
    }
    // Not waiting for a reading that runs: it ends on the playback queue, which the service
    // keeps alive until then.
    stopServing();
    playback_->stop(/*waitForRunningReading=*/false);
}

bool HelperCore::serve(LocalPlaybackServer::FailureHandler onFailure) {
    if (server_ || stopped_) {
        return static_cast<bool>(server_);
    }
    try {
        server_ = std::make_unique<LocalPlaybackServer>(playback_, watchers_, settings_.port,
                                                        settings_.headDeadline,
                                                        settings_.streamKeepAlive);
    } catch (const std::system_error&) {
        return false;
    }
    server_->start(std::move(onFailure));
    return true;
}

void HelperCore::stopServing() {
    watchers_->stop();
    if (server_) {
        server_->cancel();
    }
}

void HelperCore::stop() {
    if (std::exchange(stopped_, true)) {
        return;
    }
    stopServing();
    playback_->stop(/*waitForRunningReading=*/true);
}

}  // namespace hummingtide
