#include "platform/macos/spotify_reading.h"

#include <utility>

namespace hummingtide {

void StoppedPlayerMark::announced(std::optional<std::string_view> playerState,
                                  const std::function<std::optional<int>()>& runningPlayer) {
    const std::optional<int> stoppedProcess =
        isStoppedAnnouncement(playerState) ? runningPlayer() : std::nullopt;
    std::lock_guard lock(mutex_);
    stoppedProcess_ = stoppedProcess;
}

bool StoppedPlayerMark::stopped(int process) const {
    std::lock_guard lock(mutex_);
    return stoppedProcess_ == process;
}

SpotifyReading::SpotifyReading(System system, std::shared_ptr<AutomationPermission> permission,
                               std::shared_ptr<const StoppedPlayerMark> stopped)
    : system_(std::move(system)),
      permission_(std::move(permission)),
      stopped_(std::move(stopped)) {}

PlayerAnswer SpotifyReading::read() {
    const std::optional<int> process = system_.runningPlayer();
    if (!process) {
        return PlayerAnswer::failed(NoPlaybackReason::notRunning);
    }
    if (stopped_->stopped(*process)) {
        return PlayerAnswer::failed(NoPlaybackReason::nothingLoaded);
    }
    switch (permission_->consentFor(*process)) {
        case AutomationConsent::allowed:
            break;
        case AutomationConsent::refused:
            return PlayerAnswer::failed(NoPlaybackReason::notAllowed);
        case AutomationConsent::undecided:
            return PlayerAnswer::failed(NoPlaybackReason::notDecided);
    }
    const ReadingBudget budget(kReadingBudget);
    for (int pass = 0; pass < 2; ++pass) {
        TrackReading reading = system_.readTrack(*process, budget);
        if (!reading.answer.reply) {
            if (reading.answer.reason == NoPlaybackReason::notAllowed) {
                permission_->readingRefused(*process);
            }
            return reading.answer;
        }
        if (reading.answer.reply->trackId == reading.trackIdAfter) {
            return reading.answer;
        }
    }
    // The track changed under both passes; the announcement of the change asks again.
    return PlayerAnswer::failed(NoPlaybackReason::unreadable);
}

}  // namespace hummingtide
