#include "platform/macos/spotify_reading.h"

#include <utility>

namespace hummingtide {

void StoppedPlayerMark::announced(std::optional<std::string_view> playerState,
                                  const std::function<std::optional<int>()>& runningPlayer) {
    const std::optional<int> stoppedProcess =
        isStoppedAnnouncement(playerState) ? runningPlayer() : std::nullopt;
    const Clock::time_point at = now_();
    std::lock_guard lock(mutex_);
    mark_.reset();
    if (stoppedProcess) {
        mark_ = Mark{.process = *stoppedProcess, .at = at};
    }
}

bool StoppedPlayerMark::take(int process) {
    const Clock::time_point now = now_();
    std::lock_guard lock(mutex_);
    const std::optional<Mark> mark = std::exchange(mark_, std::nullopt);
    return mark && mark->process == process && now - mark->at < kLasts;
}

SpotifyReading::SpotifyReading(RunningPlayer runningPlayer, SpotifyPlayerQuery& query,
                               std::shared_ptr<AutomationPermission> permission,
                               std::shared_ptr<StoppedPlayerMark> stopped)
    : runningPlayer_(std::move(runningPlayer)),
      query_(query),
      permission_(std::move(permission)),
      stopped_(std::move(stopped)) {}

PlayerAnswer SpotifyReading::read() {
    const std::optional<int> process = runningPlayer_();
    if (!process) {
        return PlayerAnswer::none(NoPlaybackReason::notRunning);
    }
    if (stopped_->take(*process)) {
        return PlayerAnswer::none(NoPlaybackReason::nothingLoaded);
    }
    switch (permission_->consentFor(*process)) {
        case AutomationConsent::allowed:
            break;
        case AutomationConsent::refused:
            return PlayerAnswer::none(NoPlaybackReason::notAllowed);
        case AutomationConsent::undecided:
            return PlayerAnswer::none(NoPlaybackReason::notDecided);
        case AutomationConsent::unclear:
            // Starting or quitting, most likely: gone by now, or soon to answer.
            return PlayerAnswer::none(runningPlayer_() ? NoPlaybackReason::notAnswering
                                                       : NoPlaybackReason::notRunning);
    }
    const ReadingBudget budget(kReadingBudget);
    for (int pass = 0; pass < 2; ++pass) {
        TrackReading reading = query_.execute(*process, budget);
        if (!reading.answer.value) {
            if (reading.answer.reason == NoPlaybackReason::notAllowed) {
                permission_->readingRefused(*process);
            }
            return reading.answer;
        }
        if (reading.answer.value->trackId == reading.trackIdAfter) {
            return reading.answer;
        }
    }
    // The track changed under both passes; the announcement of the change asks again.
    return PlayerAnswer::none(NoPlaybackReason::unreadable);
}

}  // namespace hummingtide
